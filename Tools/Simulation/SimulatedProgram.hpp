#pragma once
// The whole program as the simulation tester runs it: the sample desktop, the application built by
// its one composition root, and the window onto the desktop over the offscreen display, all on one
// virtual clock. A person's input enters where a person's does, as key and mouse events delivered
// to that window by the display; the rest of the world (the system, browsers, files) changes the
// simulated desktop and the home folder directly. The program can quit every way it quits and be
// started again on the same home folder, as a second copy started there does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <Qt>

#include "Platform/Geometry.hpp"
#include "Platform/Simulated/SimBackgroundTimers.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"
#include "Platform/Simulated/SimMessagePorts.hpp"

class QObject;
class QWidget;

namespace velvix {
class ProgramScreen;
class VelvixApp;
struct Services;
namespace sim {
class SimDesktop;
}
namespace qt {
class SimDesktopView;
}

namespace simulation {

class SimulatedProgram {
 public:
  // `home`: the folder the program keeps its files in (made when missing, left behind);
  // `viewScale`: the size of the window onto the desktop, a fraction of the simulated screen's.
  explicit SimulatedProgram(std::filesystem::path home, double viewScale = 1);
  ~SimulatedProgram();
  SimulatedProgram(const SimulatedProgram&) = delete;
  SimulatedProgram& operator=(const SimulatedProgram&) = delete;

  // The loop of the process now running: a whole relaunch is a new process with a loop of its own,
  // its clocks going on from where the last one's were.
  sim::SimMainLoop& loop() { return *loop_; }
  sim::SimDesktop& desktop() { return *desktop_; }
  // Counts the desktops made so far: a whole relaunch makes a new one, whose windows are others
  // even where their numbers are the same.
  std::uint64_t desktopGeneration() const { return desktopGeneration_; }
  const std::filesystem::path& home() const { return home_; }
  // The running copy (null once it has quit, until the next launch).
  VelvixApp* app() { return app_.get(); }
  bool isRunning() const { return app_ != nullptr && !quitting_; }
  qt::SimDesktopView* view();
  Services* services();

  // ---- the life of the process
  // Starts the program on the current desktop, as the program's entry does.
  void launch();
  // The whole program starts again on the same home folder: a new simulated desktop from the
  // sample (and what the simulated system keeps in the home folder), a new copy of the program.
  void relaunchWhole();
  // Asks the running copy to quit with a reason the system gives.
  void quitBySignal();
  // What "Restart Velvix" asked of the launcher since the last look (and clears it).
  bool takeRestartRequest();
  // Quits happened since the last look, each with whether Command-Tab was handed back.
  int quitsSeen() const { return quitsSeen_; }

  // ---- a person at the window: keys and the pointer, delivered by the display
  void keyPress(Qt::Key key, const std::string& text = "");
  void keyRelease(Qt::Key key, const std::string& text = "");
  // Modifiers held by the person, from the keys pressed and not released.
  Qt::KeyboardModifiers heldModifiers() const { return held_; }
  void mouseMove(Point simulated);
  void mousePress(Point simulated);
  void mouseRelease(Point simulated);
  void click(Point simulated);
  // A click at a point of a widget inside the window.
  void clickWidget(QWidget& widget, QPoint at);

  // A modal question of the program runs a loop of its own until it is answered: the run goes on
  // from inside it, calling this again and again until it returns false (the question is then
  // taken away unanswered) or the question was answered.
  std::function<bool()> whileModal;
  bool isAskingModally() const { return modalDepth_ > 0; }

  // ---- time
  // Lets `seconds` of virtual time pass, the loop and the window's own events turning in between.
  void pass(double seconds);
  // Called after each slice of time `pass` lets go by, for watchers of what happens meanwhile.
  std::function<void()> afterSlice;
  // Runs what is due now: posted work, timers due, the window's events, until nothing is left.
  void settle();

 private:
  void build();
  void tearDown();
  void relaunchNow();
  // Ends or starts the program again as asked, once no question of it is on the stack.
  void finishPending();
  void runQuestionsThrough();
  void deliverKey(bool press, Qt::Key key, const std::string& text);
  void mouseEvent(int type, Point simulated);
  Qt::KeyboardModifiers modifierOf(Qt::Key key) const;

  std::filesystem::path home_;
  double viewScale_ = 1;
  std::unique_ptr<sim::SimMainLoop> loop_;
  std::unique_ptr<sim::SimBackgroundTimers> backgroundTimers_;
  std::unique_ptr<sim::SimMessagePorts> messagePorts_;
  std::unique_ptr<sim::SimDesktop> desktop_;
  std::unique_ptr<VelvixApp> app_;
  std::unique_ptr<ProgramScreen> screen_;
  Qt::KeyboardModifiers held_ = Qt::NoModifier;
  bool quitting_ = false;
  bool relaunchPending_ = false;
  std::uint64_t desktopGeneration_ = 0;
  int modalDepth_ = 0;
  std::unique_ptr<QObject> modalRelay_;
  int quitsSeen_ = 0;
  std::size_t restartsSeen_ = 0;
  std::uint64_t eventTime_ = 1;  // milliseconds of the display's events
};

}  // namespace simulation
}  // namespace velvix
