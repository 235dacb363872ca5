// The Dock controller's clicks: the decision inside the event tap's mouse-down (hit test, window
// server list and settings only), the actions a moment later on the main loop, and the cards'
// raise and close.

#include <algorithm>
#include <cmath>
#include <memory>

#include "Bridge/AXWindowBridge.hpp"
#include "Core/DockController.hpp"
#include "Core/MRUManager.hpp"
#include "Core/MinimizeMemory.hpp"
#include "Core/Preferences.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Platform/Accessibility.hpp"
#include "Support/Browser.hpp"
#include "Support/DebugLog.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

namespace {

// Formats numbers as a bracketed, comma-separated list for the click logs: {12, 7} gives "[12,
// 7]", and an empty vector gives "[]".
std::string numberList(const std::vector<std::int64_t>& numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) out += (i ? ", " : "") + std::to_string(numbers[i]);
  return out + "]";
}

// Truncates toward zero before printing, so 812.9 logs as "812" and -3.7 as "-3", which keeps
// coordinates in log lines short.
std::string whole(double value) {
  return std::to_string(static_cast<long long>(std::trunc(value)));
}

}  // namespace

// Log text for an action. Minimize, restore and focus append their window, so focusing window 42
// reads "focus(window: 42)"; the other kinds print the kind alone.
std::string DockController::ClickAction::describe() const {
  const std::string n = "(window: " + std::to_string(window) + ")";
  switch (kind) {
    case Kind::minimize:
      return "minimize" + n;
    case Kind::restore:
      return "restore" + n;
    case Kind::focus:
      return "focus" + n;
    case Kind::passThrough:
      return "passThrough";
    case Kind::showPreviews:
      return "showPreviews";
    case Kind::settle:
      return "settle";
  }
  // Reached only if kind holds a value outside the enumerators, which then reads as passThrough.
  return "passThrough";
}

// Only the screen containing the point counts. The point is near an edge when it lies within
// kEdgeReach of that screen's bottom, left or right side; the top is not tested. A point on no
// screen is never near an edge.
bool DockController::isNearScreenEdge(Point p) const {
  for (const auto& s : uses_.screens.screens()) {
    if (!s.frame.contains(p)) continue;
    // Top-left coordinates: the bottom edge is the frame's maxY.
    return s.frame.maxY() - p.y < kEdgeReach || p.x - s.frame.minX() < kEdgeReach ||
           s.frame.maxX() - p.x < kEdgeReach;
  }
  return false;
}

// Returns the icons last read only while they are fresh. If they were never read, or are older
// than kClickItemsFreshFor, it returns empty, so a stale layout never decides a hit. Nothing is
// read from the Dock here.
std::vector<DockObserver::Item> DockController::itemsForClick() const {
  if (cachedItems_.empty() || now() - cachedAt_ > kClickItemsFreshFor) return {};
  return cachedItems_;
}

// Coalesces refreshes: while one is posted, further calls do nothing. The flag is cleared inside
// the posted block before refreshItems runs, so a call made during or after the refresh posts
// another.
void DockController::scheduleItemsRefresh() {
  if (itemsRefreshPosted_) return;
  itemsRefreshPosted_ = true;
  auto watch = alive_.watch();
  uses_.loop.post([this, watch] {
    if (watch.expired()) return;
    itemsRefreshPosted_ = false;
    refreshItems();
  });
}

// Reads the process's windows from the window server list. On-screen window numbers are returned
// in list order. Off-screen windows with a non-empty title are only counted, into offScreenTitled
// when it is not null. Untitled off-screen windows are ignored.
std::vector<std::int64_t> DockController::onScreenWindows(platform::Pid pid,
                                                          std::size_t* offScreenTitled) const {
  std::vector<std::int64_t> onScreen;
  std::size_t off = 0;
  for (const auto& w : uses_.windowList.realWindows(false)) {
    if (w.pid != pid) continue;
    if (w.isOnScreen) {
      onScreen.push_back(w.windowNumber);
    } else if (w.title && !w.title->empty()) {
      ++off;
    }
  }
  if (offScreenTitled) *offScreenTitled = off;
  return onScreen;
}

// Runs inside the event tap's mouse-down, so it only decides. Returning true swallows the click
// and posts the action to the main loop; returning false leaves the click to the Dock. An earlier
// armed swallow is cleared first, so a stale one never eats this click's mouse-up.
bool DockController::handleDockMouseDown(Point at) {
  // 1-3.
  swallowArmedAt_.reset();
  // Taken before the hit test, so the swallow window for the matching mouse-up counts from the
  // press.
  const double started = now();
  if (!clicksWanted() && !previewsWanted()) return false;
  if (!isNearScreenEdge(at)) return false;
  // Whatever happens next, the icons are read again after the click, off the tap.
  scheduleItemsRefresh();

  // 4. The hit test, bounded as a whole; when it cannot tell, the cached icons (never read here).
  std::string bundleID;
  Rect iconFrame;
  const DockObserver::Hit hit = observer_.item(at);
  // The Dock named something that is not an application icon, so the click is left alone. An app
  // hit without a bundle ID is left alone too.
  if (hit.kind == DockObserver::Hit::Kind::other) return false;
  if (hit.kind == DockObserver::Hit::Kind::app) {
    if (!hit.item->bundleID) return false;
    bundleID = *hit.item->bundleID;
    iconFrame = hit.item->frame;
  } else {
    // The hit test could not tell. The code tries the fresh cached icons first, then the icon of
    // the cards on show, and otherwise lets the click through.
    const auto cached = itemsForClick();
    const DockObserver::Item* icon = itemAt(cached, at);
    if (icon && icon->bundleID) {
      bundleID = *icon->bundleID;
      iconFrame = icon->frame;
    } else if (current_ && current_->iconFrame.contains(at)) {
      bundleID = current_->bundleID;
      iconFrame = current_->iconFrame;
    } else {
      return false;
    }
  }

  // 5-6.
  const auto app = uses_.runningApps.first(bundleID);
  const auto front = uses_.workspace.frontmostApplication();
  // Counts as frontmost only when both apps are known and share a pid.
  const bool isFrontmost = app && front && front->pid == app->pid;
  // The app is not running or clicks are off, so the Dock handles the click. The icon is still
  // recorded, so the hover opens no cards while the pointer stays on it.
  if (!app || !clicksWanted()) {
    uses_.log.log("dockClick " + bundleID + " → passThrough (clicks off or not running)");
    passThroughExit(bundleID, iconFrame);
    return false;
  }

  // 7-8.
  std::size_t offScreen = 0;
  const auto onScreen = onScreenWindows(app->pid, &offScreen);
  // For example, two on-screen windows focus the first in list order. One on-screen window plus a
  // titled off-screen one goes to settle. One on-screen window and no off-screen ones minimizes
  // when frontmost and otherwise passes through. A hidden app always passes through.
  ClickAction action;
  using Kind = ClickAction::Kind;
  if (app->isHidden) {
    action = {Kind::passThrough};
  } else if (onScreen.size() >= 2) {
    action = {Kind::focus, onScreen.front()};
  } else if (onScreen.empty()) {
    // With nothing on screen, titled off-screen windows may be minimized, so settle asks
    // accessibility later. With none of them, the Dock handles the click.
    action = {offScreen > 0 ? Kind::settle : Kind::passThrough};
  } else if (offScreen > 0) {
    action = {Kind::settle};
  } else if (isFrontmost) {
    action = {Kind::minimize, onScreen.front()};
  } else {
    action = {Kind::passThrough};
  }

  // 9.
  uses_.log.log("dockClick " + bundleID + " at=" + whole(at.x) + "," + whole(at.y) +
                " icon=" + whole(iconFrame.minX()) + "-" + whole(iconFrame.maxX()) +
                " onScreen=" + numberList(onScreen) + " offScreen=" + std::to_string(offScreen) +
                " hidden=" + (app->isHidden ? "true" : "false") +
                " front=" + (isFrontmost ? "true" : "false") + " → " + action.describe());

  // 10-11.
  if (action.kind == Kind::passThrough) {
    passThroughExit(bundleID, iconFrame);
    return false;
  }
  // Arms the swallow, so consumeSwallowedMouseUp eats the matching mouse-up.
  swallowArmedAt_ = started;
  // For settle, the preview hold is set already. The hover ticks that run before settle then start
  // no hover delay of their own on this icon.
  if (action.kind == Kind::settle) previewHoldBundleID_ = bundleID;
  auto watch = alive_.watch();
  // The app is copied into the block, and perform runs on the main loop only while the controller
  // is alive.
  uses_.loop.post([this, watch, action, app = *app, bundleID, iconFrame, isFrontmost] {
    if (!watch.expired()) perform(action, app, bundleID, iconFrame, isFrontmost);
  });
  return true;
}

// Hides the cards and clears hover state, then records the clicked icon. While the pointer stays
// on it, step's clicked-icon rule keeps cards from opening.
void DockController::passThroughExit(const std::string& bundleID, const Rect& iconFrame) {
  hidePanel();
  reset();
  clickedIcon_ = ClickedIcon{bundleID, iconFrame};
}

void DockController::perform(ClickAction action, const platform::RunningApplication& app,
                             const std::string& bundleID, const Rect& iconFrame, bool isFrontmost) {
  using Kind = ClickAction::Kind;
  // showPreviews leaves its cards up, and settle ends the click through its own nested perform
  // with the action it resolves.
  if (action.kind != Kind::showPreviews && action.kind != Kind::settle) endClick(bundleID, iconFrame);
  switch (action.kind) {
    case Kind::minimize:
      minimize(action.window, app, bundleID);
      break;
    case Kind::restore:
      // A restore forgets the recorded minimize for this app before focusing the window.
      MinimizeMemory(uses_.defaults, uses_.log).forget(bundleID);
      focus(action.window, app);
      break;
    case Kind::focus:
      focus(action.window, app);
      break;
    case Kind::passThrough:
      // A passThrough reaches here only through settle. It reopens the app from its bundle path,
      // or activates it by pid when there is no path. The completion result is ignored.
      if (app.bundlePath) {
        uses_.workspace.openApplication(*app.bundlePath, true, [](auto) {});
      } else {
        uses_.workspace.activate(app.pid);
      }
      break;
    case Kind::showPreviews:
      showClickPreviews(bundleID, iconFrame);
      break;
    case Kind::settle:
      settle(app, bundleID, iconFrame, isFrontmost);
      break;
  }
}

void DockController::endClick(const std::string& bundleID, const Rect& iconFrame) {
  previewHoldBundleID_.reset();
  hidePanel();
  reset();
  // Setting the time far in the past makes itemsForClick return nothing until the refresh
  // scheduled next has read the icons again.
  cachedAt_ = -1e18;
  scheduleItemsRefresh();
  current_.reset();
  clickedIcon_ = ClickedIcon{bundleID, iconFrame};
}

// Decides a click that the window server list alone could not. Windows minimized per
// accessibility, minus the tabmates recorded by MinimizeMemory, are added to the on-screen ones.
// Example: one visible, none minimized and frontmost gives minimize; none visible and two
// minimized gives showPreviews when previews are wanted.
void DockController::settle(const platform::RunningApplication& app, const std::string& bundleID,
                            const Rect& iconFrame, bool isFrontmost) {
  const auto states = uses_.ax.windowStatesIfEnumerable(app.pid);
  const auto tabmates = MinimizeMemory(uses_.defaults, uses_.log).tabmates(bundleID, app.pid);
  std::vector<std::int64_t> minimized;
  if (states)
    for (const auto& s : *states)
      if (s.minimized && !tabmates.contains(s.number)) minimized.push_back(s.number);
  const auto visible = onScreenWindows(app.pid, nullptr);
  const std::size_t total = visible.size() + minimized.size();

  using Kind = ClickAction::Kind;
  // A total of zero, such as no enumerable states and nothing on screen, stays passThrough.
  ClickAction action{Kind::passThrough};
  if (total == 1) {
    if (!minimized.empty()) {
      action = {Kind::restore, minimized.front()};
    } else {
      action = {isFrontmost ? Kind::minimize : Kind::focus, visible.front()};
    }
  } else if (total >= 2) {
    if (!visible.empty()) {
      action = {Kind::focus, visible.front()};
    } else {
      action = {previewsWanted() ? Kind::showPreviews : Kind::passThrough};
    }
  }

  // Logs each state as a quoted number, with "m" for minimized, for example ["12m", "15"], or nil
  // when accessibility could not enumerate.
  std::string ax = "nil";
  if (states) {
    ax = "[";
    for (std::size_t i = 0; i < states->size(); ++i)
      ax += (i ? ", \"" : "\"") + std::to_string((*states)[i].number) + ((*states)[i].minimized ? "m" : "") +
            "\"";
    ax += "]";
  }
  uses_.log.log("dockClick " + bundleID + " settle: ax=" + ax +
                " tabmates=" + numberList({tabmates.begin(), tabmates.end()}) +
                " visible=" + numberList(visible) + " → " + action.describe());
  // The action chosen here is never settle, so this perform goes no deeper.
  perform(action, app, bundleID, iconFrame, isFrontmost);
}

// Holds previews for this icon and stops if its cards are already up. Otherwise it clears any
// hover delay and firstShowPending_, so resolve shows the cards without the first-show animation.
void DockController::showClickPreviews(const std::string& bundleID, const Rect& iconFrame) {
  previewHoldBundleID_ = bundleID;
  if (panelVisible() && resolvedBundleID_ == bundleID) return;
  hoverBundleID_.reset();
  hoverStart_.reset();
  firstShowPending_ = false;
  resolve(bundleID, iconFrame);
}

void DockController::holdCaptures(std::int64_t windowNumber) {
  uses_.thumbnails.holdCaptures(windowNumber, now() + kCaptureHold);
}

// Tabmates are this app's titled off-screen windows that accessibility does not list. When states
// cannot be enumerated, only the clicked window is excluded from them.
void DockController::minimize(std::int64_t window, const platform::RunningApplication& app,
                              const std::string& bundleID) {
  std::set<std::int64_t> ax{window};
  if (const auto states = uses_.ax.windowStatesIfEnumerable(app.pid)) {
    ax.clear();
    for (const auto& s : *states) ax.insert(s.number);
  }
  std::set<std::int64_t> tabmates;
  for (const auto& w : uses_.windowList.realWindows(false))
    if (w.pid == app.pid && !w.isOnScreen && w.title && !w.title->empty() && !ax.contains(w.windowNumber))
      tabmates.insert(w.windowNumber);
  MinimizeMemory(uses_.defaults, uses_.log).record(bundleID, app.pid, {window}, tabmates);

  // The still is saved under the window's own key. For a browser with a most recent tab, it is
  // also saved under that tab's item ID and the app key.
  std::vector<std::string> keys{key(bundleID, window)};
  if (const auto browser = browsers::fromBundleID(bundleID)) {
    if (auto tab = uses_.mru.mostRecentTabItemID(*browser)) {
      keys.push_back(*tab);
      keys.push_back("app:" + bundleID);
    }
  }
  // The still is taken before the window goes; a capture that never ends cannot keep it up.
  auto done = std::make_shared<bool>(false);
  auto watch = alive_.watch();
  auto minimizer = [this, watch, done, window, app, bundleID, tabmates] {
    if (watch.expired() || *done) return;
    *done = true;
    holdCaptures(window);
    bool ok = false;
    // ok is true only when the window is found and setting its minimized attribute succeeds.
    if (auto element = uses_.ax.axWindow(window, app.pid))
      ok = uses_.accessibility.setAttribute(*element, platform::AXAttribute::kMinimized, true) ==
           platform::AXError::success;
    uses_.log.log("dockMinimize " + bundleID + " window=" + std::to_string(window) + " tabmates=" +
                  numberList({tabmates.begin(), tabmates.end()}) + " ok=" + (ok ? "true" : "false"));
  };
  // The completion holds nothing of the controller but the minimizer's alive watch.
  uses_.thumbnails.captureWindow(window, app.pid, keys, true,
                                 [loop = &uses_.loop, minimizer] { loop->post(minimizer); });
  uses_.loop.postAfter(kMinimizeFallback, minimizer);
}

// Raises the window, activates the app and logs the raise outcome. After kReRaiseFirst and again
// after kReRaiseSecond, it checks the app's front window and raises the window again when it is
// not in front.
void DockController::focus(std::int64_t windowNumber, const platform::RunningApplication& app) {
  holdCaptures(windowNumber);
  const auto outcome = uses_.ax.raiseWindow(windowNumber, "", app.pid);
  uses_.workspace.activate(app.pid);
  const char* said = outcome == AXWindowBridge::RaiseOutcome::raised    ? "raised"
                     : outcome == AXWindowBridge::RaiseOutcome::missing ? "missing"
                                                                        : "unknown";
  uses_.log.log("dockFocus " + app.bundleIdentifier.value_or("?") +
                " window=" + std::to_string(windowNumber) + " raise=" + said);
  // Something else may come in front just after (the Dock's own activation): raise it again.
  auto watch = alive_.watch();
  auto check = [this, watch, windowNumber, app] {
    if (watch.expired()) return;
    const auto front = uses_.windowList.frontWindow(app.pid);
    if (front && front->windowNumber == windowNumber) return;
    uses_.ax.raiseWindow(windowNumber, "", app.pid);
    // Activates again only if the app lost activation in the meantime.
    if (!uses_.workspace.isActive(app.pid)) uses_.workspace.activate(app.pid);
  };
  uses_.loop.postAfter(kReRaiseFirst, check);
  uses_.loop.postAfter(kReRaiseSecond, check);
}

// Handles a menu click using cached icons only. It marks the icon as suppressed and resolved, so
// the hover neither reopens nor re-resolves its cards while the pointer stays, and it hides the
// panel.
void DockController::handleDockMenuClick(Point at) {
  if (!previewsWanted() || !isNearScreenEdge(at)) return;
  const auto cached = itemsForClick();
  const DockObserver::Item* icon = itemAt(cached, at);
  if (!icon || !icon->bundleID) return;
  suppressedBundleID_ = icon->bundleID;
  resolvedBundleID_ = icon->bundleID;
  hidePanel();
}

// A one-shot check: the armed time is cleared whether or not it matches. Only the first mouse-up
// after an armed press can be swallowed, and only within kSwallowWindow of that press.
bool DockController::consumeSwallowedMouseUp() {
  const auto armed = swallowArmedAt_;
  swallowArmedAt_.reset();
  return armed && now() - *armed < kSwallowWindow;
}

// A card click tears down the peek and panel at once and suppresses the hovered icon. On the next
// loop turn it forgets a recorded minimize that included this window, raises the window, activates
// the app and raises once more after kReRaiseFirst.
void DockController::raise(std::int64_t windowNumber, const platform::RunningApplication& app) {
  endPeek(true);
  panel_.hide();
  previewHoldBundleID_.reset();
  if (current_) {
    suppressedBundleID_ = current_->bundleID;
    resolvedBundleID_ = current_->bundleID;
  }
  auto watch = alive_.watch();
  uses_.loop.post([this, watch, windowNumber, app] {
    if (watch.expired()) return;
    if (app.bundleIdentifier) {
      MinimizeMemory memory(uses_.defaults, uses_.log);
      if (memory.windows(*app.bundleIdentifier, app.pid).contains(windowNumber))
        memory.forget(*app.bundleIdentifier);
    }
    holdCaptures(windowNumber);
    uses_.ax.raiseWindow(windowNumber, "", app.pid);
    uses_.workspace.activate(app.pid);
    uses_.loop.postAfter(kReRaiseFirst, [this, watch, windowNumber, app] {
      if (!watch.expired()) uses_.ax.raiseWindow(windowNumber, "", app.pid);
    });
  });
}

void DockController::closeWindow(std::int64_t number, const std::string& bundleID,
                                 const platform::RunningApplication& app) {
  const std::string id = key(bundleID, number);
  std::string fallbackTitle;
  if (const auto* cached = uses_.thumbnails.entry(id)) fallbackTitle = cached->title.value_or("");
  const auto found = uses_.ax.findWindow(number, fallbackTitle, app.pid);
  const bool pressed = found.element && uses_.ax.pressCloseButton(*found.element);
  // Only a window that is gone leaves the switcher and the cards; one that could not be closed,
  // or whose document asks whether to save first, keeps both.
  const auto listed = uses_.windowList.liveWindowKeys();
  // Counts as closed only when the button was pressed and the live list is non-empty and no longer
  // has the number. An empty list counts as not closed.
  const bool closed = pressed && !listed->empty() && !listed->hasNumber(number);
  if (closed) {
    uses_.mru.removeItem(id);
    // The number stays in closedWindowNumbers_ for kClosedWindowMemory, so windows() leaves it out
    // of the cards even while the server still lists it.
    closedWindowNumbers_.insert(number);
    auto watch = alive_.watch();
    uses_.loop.postAfter(kClosedWindowMemory, [this, watch, number] {
      if (!watch.expired()) closedWindowNumbers_.erase(number);
    });
  } else {
    uses_.log.log("dock close " + bundleID + " window=" + std::to_string(number) + " not closed");
  }
  // Cards are rebuilt only when they show this app: its windows are listed again and presented
  // without animation, or the panel is hidden when none remain.
  if (!current_ || current_->bundleID != bundleID) return;
  current_->windows = windows(current_->app);
  if (!current_->windows.empty()) {
    const Current copy = *current_;
    present(copy.windows, copy.bundleID, copy.iconFrame, copy.app, false);
  } else {
    hidePanel();
  }
}

}  // namespace velvix
