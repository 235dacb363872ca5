/*
 * Turns the simulated desktop's displays into screens with visible frames, reports its pointer,
 * and relays display-change notices to observers on the desktop loop.
 */
#include "Platform/Simulated/SimScreens.hpp"

#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDock.hpp"

namespace velvix::sim {

std::vector<platform::ScreenInfo> SimScreens::screens() const {
  std::vector<platform::ScreenInfo> result;
  const auto& displays = std::as_const(desktop_).displays();
  const SimDock* dock = desktop_.dockIfMade();
  // Without a dock, or with a dock index beyond the displays, the dock is placed on display 0.
  const std::size_t dockDisplay = dock && dock->display < displays.size() ? dock->display : 0;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const SimDisplay& d = displays[i];
    Rect visible = d.frame;
    visible.y += kMenuBarHeight;
    // For example, a 900-high display holding the dock has a visible height of 900 − 24 − 70 =
    // 806, and the other displays have 876. The y offset assumes a top-down origin.
    visible.height -= kMenuBarHeight + (i == dockDisplay ? kDockHeight : 0);
    result.push_back({d.frame, visible, d.backingScale});
  }
  return result;
}

Point SimScreens::pointerLocation() const {
  return desktop_.pointer();
}

platform::NotificationCenter::Observation SimScreens::observeChanges(std::function<void()> handler) const {
  return changes_.observe(kChanged, desktop_.loop(),
                          [handler = std::move(handler)](const platform::Notification&) { handler(); });
}

void SimScreens::displaysChanged() {
  changes_.post(kChanged);
}

void SimScreens::setPointerMovedHandler(std::function<void(Point)> handler) {
  // Only one handler is kept: setting a new one replaces the previous one on the desktop.
  desktop_.pointerMoved = std::move(handler);
}

}  // namespace velvix::sim
