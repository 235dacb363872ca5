#pragma once
// The person's screen: the window onto the simulated desktop with everything the program shows
// and answers there (its panels and windows placed on it, the menu-bar strip with the program's
// menus, alerts, the About panel, F2 and F3). The program builds it once its display is open, and
// the simulation tester builds the very same over the offscreen display, so that the road of
// every key and click from the window inward is the program's own.

#include <memory>

namespace velvix {
class VelvixApp;
namespace platform {
class MainLoop;
}
namespace qt {
class SimDesktopView;
}
namespace sim {
class SimDesktop;
}

class ProgramScreen {
 public:
  // Builds the window over `desktop` for `app` and shows it; closing it quits `app`.
  ProgramScreen(VelvixApp& app, sim::SimDesktop& desktop, platform::MainLoop& loop);
  ~ProgramScreen();
  ProgramScreen(const ProgramScreen&) = delete;
  ProgramScreen& operator=(const ProgramScreen&) = delete;

  qt::SimDesktopView& view() { return *view_; }

 private:
  VelvixApp& app_;
  std::unique_ptr<qt::SimDesktopView> view_;
};

}  // namespace velvix
