#pragma once
// The real display's keyboard, as the window onto the simulated desktop holds it on an X server
// without a window manager, where nobody hands the keyboard to a window that opens, another
// program may take it at any moment, and a key released while another window has it never reaches
// this one. The window takes the keyboard when it opens, takes it back for a while after a real
// program was told to come forward, holds every key for itself while a chord of held modifiers
// lasts, and can read which modifiers the real keyboard holds. On other displays it does nothing.

#include <cstdint>
#include <optional>

#include "Platform/MainLoop.hpp"

class QWidget;

namespace velvix::qt {

class DisplayKeyboard {
 public:
  // How often the display's focus is looked at while it is being kept.
  static constexpr double kWatchInterval = 0.05;
  // How long the keyboard is still kept after the last time it had to be taken back: the other
  // program may ask for it again once it has drawn its window.
  static constexpr double kKeptAfterTakingBack = 1.5;

  DisplayKeyboard(QWidget& window, platform::MainLoop& loop);
  ~DisplayKeyboard();
  DisplayKeyboard(const DisplayKeyboard&) = delete;
  DisplayKeyboard& operator=(const DisplayKeyboard&) = delete;

  // Whether the display is an X server this speaks to.
  bool available() const;
  // Takes the keyboard for the window as soon as it can be given (the window is shown), once,
  // trying for at most `seconds`.
  void takeWhenShown(double seconds);
  // For `seconds` (and a little beyond each take-back), whoever takes the keyboard, the window
  // takes it back as soon as it can be given to it.
  void keepFor(double seconds);
  // Every key goes to the window whatever has the focus, until released (an X keyboard grab).
  void hold();
  void release();
  bool isHeld() const { return held_; }
  // The modifiers the real keyboard holds now, as platform event flags (Control standing for
  // Command, Alt for Option); nothing without an X server.
  std::optional<std::uint64_t> modifiers() const;
  // Whether the display's keyboard focus is the window or a window inside it.
  bool hasFocus() const;

 private:
  void watch();
  void takeBack();

  QWidget& window_;
  platform::MainLoop& loop_;
  platform::Timer watch_;
  double keepUntil_ = 0;  // the loop's uptime
  bool onlyUntilTaken_ = false;
  bool held_ = false;
};

}  // namespace velvix::qt
