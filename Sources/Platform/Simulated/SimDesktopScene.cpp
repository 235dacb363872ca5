#include "Platform/Simulated/SimDesktopScene.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "Platform/FileURL.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Simulated/SimScreens.hpp"
#include "Platform/Simulated/SimSystemSettings.hpp"

namespace velvix::sim {

namespace {

// The room above a Dock icon where the Dock names it, in points: the name's capsule and its gap.
constexpr double kDockNameRoom = 64;

struct Front {
  std::optional<platform::Pid> app;
  std::optional<std::int64_t> window;  // the front application's front window
};

std::optional<std::int64_t> frontWindowOf(const SimDesktop& desktop, std::optional<platform::Pid> front) {
  if (!front) return std::nullopt;
  for (auto number : desktop.windowOrderOf(*front)) {
    const SimWindow* w = desktop.window(number);
    if (w && desktop.isOnScreen(*w) && w->layer == 0) return number;
  }
  return std::nullopt;
}

std::string menuBarTitleOf(const SimDesktop& desktop, std::optional<platform::Pid> front) {
  if (front)
    if (const SimApp* app = desktop.app(*front)) return app->name.value_or(app->bundleID.value_or(""));
  return {};
}

// The window as the scene has it; nothing when the screen does not show it.
std::optional<SimDesktopScene::Window> entryFor(const SimDesktop& desktop, const SimWindow& w,
                                                const Front& front) {
  if (!desktop.isOnScreen(w)) return std::nullopt;
  const SimApp* owner = desktop.app(w.owner);
  return SimDesktopScene::Window{
      .number = w.number,
      .frame = w.bounds,
      .owner = w.owner,
      .isFrontWindow = front.window == w.number,
      .ofFrontApp = front.app == w.owner,
      // A settings pane shows its switch as the permission stands.
      .switchOn = !w.settingsPane.empty() && SimSystemSettings::isOn(desktop, w.settingsPane),
      .changedAt = w.changedAt,
      .lookChangedAt = w.lookChangedAt,
      .appChangedAt = owner ? owner->changedAt : 0,
  };
}

void placeStrips(const SimDesktop& desktop, SimDesktopScene& scene) {
  scene.screen = desktop.displays().empty() ? Rect{0, 0, 1440, 900} : desktop.displays().front().frame;
  scene.menuBar = {scene.screen.x, scene.screen.y, scene.screen.width, SimScreens::kMenuBarHeight};
}

// The Dock strip and its tiles, drawn from the same icons and frames that the Dock reports
// through Accessibility, and only while its process runs.
void placeDock(const SimDesktop& desktop, SimDesktopScene& scene) {
  scene.dockStrip = {scene.screen.x, scene.screen.maxY() - SimScreens::kDockHeight, scene.screen.width,
                     SimScreens::kDockHeight};
  scene.dock.clear();
  const SimDock* dock = desktop.dockIfMade();
  if (!dock || !dock->pid()) return;
  if (auto strip = dock->strip()) scene.dockStrip = *strip;
  // Each running application's bundle address, made once: a Dock of hundreds of icons is matched
  // against hundreds of applications.
  std::unordered_map<std::string, platform::Pid> running;
  for (const SimApp* app : desktop.apps())
    if (app->bundlePath) running[platform::FileURL::fromPath(*app->bundlePath, true)] = app->pid;
  const std::vector<Rect> frames = dock->frames();
  scene.dock.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SimDockItem& item = dock->items()[i];
    const Rect& frame = frames[i];
    SimDesktopScene::Tile tile{frame,        item.title,  item.statusLabel, std::nullopt,
                               std::nullopt, item.window, item.kind};
    tile.pointed =
        item.kind != SimDockItem::Kind::separator && !item.title.empty() && frame.contains(desktop.pointer());
    if (item.url)
      if (auto found = running.find(*item.url); found != running.end()) tile.pid = found->second;
    if (item.kind == SimDockItem::Kind::application && item.url)
      if (auto path = platform::FileURL::path(*item.url); path && path->ends_with(".app"))
        tile.bundle = *path;
    scene.dock.push_back(std::move(tile));
  }
}

// Where the Dock can look different: both strips, and the room above them where an icon is named.
void addDockAreas(const SimDesktopScene& before, const SimDesktopScene& after, std::vector<Rect>& areas) {
  if (before.dockStrip == after.dockStrip && before.dock == after.dock) return;
  areas.push_back(before.dockStrip);
  areas.push_back(after.dockStrip);
  for (const auto* scene : {&before, &after})
    for (const auto& tile : scene->dock)
      if (tile.pointed)
        areas.push_back({scene->screen.x, tile.frame.y - kDockNameRoom, scene->screen.width, kDockNameRoom});
}

SimDesktopScene::Session sessionOf(const SimDesktop& desktop) {
  using Session = SimDesktopScene::Session;
  return desktop.isAsleep() ? Session::asleep : desktop.isScreenLocked() ? Session::locked : Session::inFront;
}

}  // namespace

SimDesktopScene SimDesktopScene::build(const SimDesktop& desktop) {
  SimDesktopScene scene;
  placeStrips(desktop, scene);
  scene.session = sessionOf(desktop);
  if (scene.session != Session::inFront) return scene;
  Front front{desktop.frontmostPid(), std::nullopt};
  front.window = frontWindowOf(desktop, front.app);
  scene.menuBarTitle = menuBarTitleOf(desktop, front.app);
  const auto& order = desktop.stackingOrder();
  scene.windows.reserve(order.size());
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (const SimWindow* w = desktop.window(*it))
      if (auto entry = entryFor(desktop, *w, front)) scene.windows.push_back(*entry);
  placeDock(desktop, scene);
  return scene;
}

std::vector<Rect> SimKeptScene::rebuild() {
  scene_ = SimDesktopScene::build(desktop_);
  made_ = true;
  front_ = desktop_.frontmostPid();
  frontWindow_ = frontWindowOf(desktop_, front_);
  panes_.clear();
  for (const auto& w : scene_.windows)
    if (const SimWindow* window = desktop_.window(w.number); window && !window->settingsPane.empty())
      panes_.emplace_back(w.number, w.switchOn);
  return {scene_.screen};
}

std::vector<Rect> SimKeptScene::update() {
  const SimDesktop& desktop = desktop_;
  const SimDesktop::Changes changes = desktop.changesSince(since_);
  since_ = desktop.revision();
  if (!made_ || changes.everything || sessionOf(desktop) != scene_.session) return rebuild();
  if (scene_.session != SimDesktopScene::Session::inFront) return {};  // nothing of the session shows

  std::vector<Rect> areas;
  const Front front{desktop.frontmostPid(), frontWindowOf(desktop, desktop.frontmostPid())};
  if (std::string title = menuBarTitleOf(desktop, front.app); title != scene_.menuBarTitle) {
    scene_.menuBarTitle = std::move(title);
    areas.push_back(scene_.menuBar);
  }
  std::unordered_set<std::int64_t> again(changes.windows.begin(), changes.windows.end());
  const auto windowsOf = [&](platform::Pid pid) {
    const auto& own = desktop.windowOrderOf(pid);
    again.insert(own.begin(), own.end());
  };
  for (auto pid : changes.apps) windowsOf(pid);
  // Another application in front marks its windows and no longer the previous one's.
  if (front.app != front_) {
    if (front_) windowsOf(*front_);
    if (front.app) windowsOf(*front.app);
  }
  for (const auto& number : {frontWindow_, front.window})
    if (number && front.window != frontWindow_) again.insert(*number);
  front_ = front.app;
  frontWindow_ = front.window;
  for (const auto& [number, on] : panes_)
    if (const SimWindow* w = desktop.window(number);
        !w || SimSystemSettings::isOn(desktop, w->settingsPane) != on)
      again.insert(number);
  if (!again.empty() && !restack(again, areas)) return rebuild();

  if (changes.dock || !changes.apps.empty()) {
    SimDesktopScene before;
    before.screen = scene_.screen;
    before.dockStrip = scene_.dockStrip;
    before.dock = std::move(scene_.dock);
    placeDock(desktop, scene_);
    addDockAreas(before, scene_, areas);
  }
  return areas;
}

bool SimKeptScene::restack(const std::unordered_set<std::int64_t>& again, std::vector<Rect>& areas) {
  const SimDesktop& desktop = desktop_;
  const Front front{front_, frontWindow_};
  const std::vector<SimDesktopScene::Window>& before = scene_.windows;
  std::vector<SimDesktopScene::Window> after;
  after.reserve(before.size() + again.size());
  // The entries of the windows looked at again, as they were and as they are.
  std::unordered_map<std::int64_t, SimDesktopScene::Window> was, now;
  std::size_t next = 0;  // the next window shown before that is not looked at again
  const auto setAside = [&] {
    for (; next < before.size() && again.contains(before[next].number); ++next)
      was.emplace(before[next].number, before[next]);
  };
  const auto& order = desktop.stackingOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    setAside();
    if (again.contains(*it)) {
      if (const SimWindow* w = desktop.window(*it))
        if (auto entry = entryFor(desktop, *w, front)) {
          now.emplace(*it, *entry);
          after.push_back(*entry);
        }
    } else if (next < before.size() && before[next].number == *it) {
      after.push_back(before[next++]);
    }
    // Any other window was off the screen and still is.
  }
  setAside();
  if (next != before.size()) return false;

  // A window brought forward (another of the front application's windows chosen) changes only
  // where it overlapped the windows it passed, and where the marking moved: on a desktop of
  // thousands of windows that is a tenth of the two frames. Past a few such windows their frames
  // are drawn again, rather than walking the stacking order for each.
  constexpr int kMostWindowsPlacedApart = 8;
  int placedApart = 0;
  for (auto number : again) {
    const auto then = was.find(number), today = now.find(number);
    const bool shown = then != was.end(), shows = today != now.end();
    if (shown && shows && then->second == today->second) continue;
    if (shown && shows && placedApart < kMostWindowsPlacedApart) {
      const SimDesktopScene::Window &a = then->second, &b = today->second;
      if (a.frame == b.frame && a.ofFrontApp == b.ofFrontApp && a.switchOn == b.switchOn &&
          a.lookChangedAt == b.lookChangedAt && a.appChangedAt == b.appChangedAt) {
        ++placedApart;
        addPlaceAreas(a, b, before, after, areas);
        continue;
      }
    }
    if (shown) areas.push_back(then->second.frame);
    if (shows) areas.push_back(today->second.frame);
  }
  std::erase_if(panes_, [&](const auto& pane) { return again.contains(pane.first); });
  for (const auto& [number, entry] : now)
    if (!desktop.window(number)->settingsPane.empty()) panes_.emplace_back(number, entry.switchOn);
  scene_.windows = std::move(after);
  return true;
}

void SimKeptScene::addPlaceAreas(const SimDesktopScene::Window& then, const SimDesktopScene::Window& today,
                                 const std::vector<SimDesktopScene::Window>& before,
                                 const std::vector<SimDesktopScene::Window>& after,
                                 std::vector<Rect>& areas) const {
  const Rect& frame = today.frame;
  if (then.isFrontWindow != today.isFrontWindow) {
    const double reach = std::min({SimDesktopScene::kMarkingReach, frame.width / 2, frame.height / 2});
    areas.push_back({frame.x, frame.y, frame.width, reach});
    areas.push_back({frame.x, frame.maxY() - reach, frame.width, reach});
    areas.push_back({frame.x, frame.y + reach, reach, frame.height - 2 * reach});
    areas.push_back({frame.maxX() - reach, frame.y + reach, reach, frame.height - 2 * reach});
  }
  // The windows overlapping it in front of it, in one order; those in front in only one of the
  // two orders are the ones it passed.
  const auto inFront = [&](const std::vector<SimDesktopScene::Window>& windows) {
    std::vector<std::int64_t> numbers;
    bool behind = true;
    for (const auto& w : windows) {
      if (w.number == today.number)
        behind = false;
      else if (!behind && w.frame.intersects(frame))
        numbers.push_back(w.number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  };
  const std::vector<std::int64_t> earlier = inFront(before), later = inFront(after);
  std::vector<std::int64_t> passed;
  std::set_symmetric_difference(earlier.begin(), earlier.end(), later.begin(), later.end(),
                                std::back_inserter(passed));
  if (passed.empty()) return;
  for (const auto* windows : {&before, &after})
    for (const auto& w : *windows)
      if (std::binary_search(passed.begin(), passed.end(), w.number))
        areas.push_back(w.frame.intersection(frame));
}

const SimDesktopScene::Window* SimDesktopScene::windowAt(Point point) const {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (it->frame.contains(point)) return &*it;
  return nullptr;
}

const SimDesktopScene::Window* SimDesktopScene::frontWindow() const {
  for (const auto& w : windows)
    if (w.isFrontWindow) return &w;
  return nullptr;
}

}  // namespace velvix::sim
