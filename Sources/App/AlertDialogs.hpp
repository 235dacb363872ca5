#pragma once
// Shows the application's alerts to the person at the screen, composed on the simulated screen of
// the window onto the desktop: one alert at a time, in front of every window (the switcher and
// the Dock's cards stay above it); it takes Return and Escape as the program's key window, like any
// window (the desktop view hands them to it only while the program is frontmost). Modal
// alerts are answered before the call returns (one asked while a floating alert waits goes in
// front of it until answered); floating ones are answered later, in the order they were asked.

namespace velvix {
namespace sim {
class SimApplication;
}
namespace qt {
class SimDesktopView;
}

struct AlertDialogs {
  // From now on the application's alerts appear on `view`'s screen (they go with it).
  static void attach(sim::SimApplication& application, qt::SimDesktopView& view);
};

}  // namespace velvix
