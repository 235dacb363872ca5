#pragma once
// What the window onto the simulated desktop shows, worked out from the desktop without any
// drawing: the screen, the menu-bar strip with the frontmost application, the windows of the
// current Space back to front with the frontmost application and its front window marked, and the
// Dock strip with the applications' icons, their badges, the separator, folders, the trash and
// the minimized windows' tiles. A scene kept as the desktop changes (SimKeptScene) looks again
// only at what changed, so a desktop of thousands of windows is followed at the cost of a change.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Workspace.hpp"

namespace velvix::sim {

class SimDesktop;

struct SimDesktopScene {
  // A plain value: what a window shows inside (its title, text, tabs and colour) is told by when
  // it and its application last changed, so a scene of thousands of windows is copied and
  // compared without a string, and two scenes equal in everything are drawn alike.
  struct Window {
    std::int64_t number = 0;
    Rect frame;
    platform::Pid owner = 0;
    bool isFrontWindow = false;  // the frontmost application's front window
    bool ofFrontApp = false;
    bool switchOn = false;            // a settings pane's switch, as the permission stands
    std::uint64_t changedAt = 0;      // the window's SimWindow::changedAt
    std::uint64_t lookChangedAt = 0;  // and SimWindow::lookChangedAt
    std::uint64_t appChangedAt = 0;   // its application's SimApp::changedAt
    bool operator==(const Window&) const = default;
  };
  // How far inside its frame the marking of the front application's front window reaches,
  // round its rounded corners.
  static constexpr double kMarkingReach = 12;
  struct Tile {
    Rect frame;
    std::string title;
    std::optional<std::string> badge;
    std::optional<platform::Pid> pid;       // a running application's icon
    std::optional<std::string> bundle;      // an application's bundle, whether it runs or not
    std::optional<std::int64_t> minimized;  // a minimized window's tile
    SimDockItem::Kind kind = SimDockItem::Kind::application;
    bool pointed = false;  // under the pointer: the Dock names it
    bool operator==(const Tile&) const = default;
  };

  // Asleep the screen is dark, locked it shows the lock screen: either way no window, Dock or
  // menu of the session.
  enum class Session { inFront, locked, asleep };
  Session session = Session::inFront;
  Rect screen;
  Rect menuBar;
  Rect dockStrip;
  std::string menuBarTitle;
  std::vector<Window> windows;  // back to front
  std::vector<Tile> dock;
  bool operator==(const SimDesktopScene&) const = default;

  static SimDesktopScene build(const SimDesktop& desktop);
  // The front window under a point of the simulated screen.
  const Window* windowAt(Point point) const;
  const Window* frontWindow() const;
};

// The scene of a desktop, kept up to date as the desktop changes. Each update looks again only at
// the windows and applications changed since the last (SimDesktop::changesSince), the windows of
// the applications that came to or left the front, the settings panes (whose switches follow the
// permissions), and the Dock when it changed; the windows' order is followed in one pass over the
// stacking order that copies the other windows as they were.
class SimKeptScene {
 public:
  explicit SimKeptScene(const SimDesktop& desktop) : desktop_(desktop) {}
  // Where on the screen the scene can look different since the last update, in screen points:
  // the frames, before and after, of the windows that changed, came, went or moved in the
  // stacking order, the menu-bar strip, and the Dock with the room above it where it names an
  // icon. The whole screen at the first update, and when anything may have changed (the
  // displays, the Space).
  std::vector<Rect> update();
  const SimDesktopScene& scene() const { return scene_; }

 private:
  std::vector<Rect> rebuild();
  // Follows the stacking order, looking again at the windows `again`; false when the windows
  // not looked at again did not keep their order (the scene is then built whole).
  bool restack(const std::unordered_set<std::int64_t>& again, std::vector<Rect>& areas);
  // Where a window that kept its frame and look can look different: along its edge when it
  // gained or lost the marking, and where it overlaps each window it passed in the stacking order.
  void addPlaceAreas(const SimDesktopScene::Window& then, const SimDesktopScene::Window& today,
                     const std::vector<SimDesktopScene::Window>& before,
                     const std::vector<SimDesktopScene::Window>& after, std::vector<Rect>& areas) const;

  const SimDesktop& desktop_;
  SimDesktopScene scene_;
  bool made_ = false;
  std::uint64_t since_ = 0;  // the desktop's revision the scene shows
  std::optional<platform::Pid> front_;
  std::optional<std::int64_t> frontWindow_;
  // The windows shown with a settings pane, and whether their switches showed on: the permissions
  // change without a change of the desktop.
  std::vector<std::pair<std::int64_t, bool>> panes_;
};

}  // namespace velvix::sim
