/*
 * Keeps the most-recently-used list in step with what the user brings forward. start() registers
 * workspace observers for activation, deactivation and termination, starts a reconcile timer, and
 * begins polls for the front application. An activation bumps the application and snapshots its
 * front tab; a deactivation backdates it and takes thumbnails; a termination drops its entries.
 * Two repeating polls follow the frontmost application: one watches its front window, the other a
 * browser's front tab where no extension reports tabs. A hold set through
 * suppressAutoTrackingAfterActivation keeps the switcher's own switches from being recorded a
 * second time.
 */
#include "Core/AppMonitor.hpp"

#include <algorithm>
#include <utility>

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/AppleScriptBridge.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Core/ChordSnapshot.hpp"
#include "Core/MRUManager.hpp"
#include "Core/Preferences.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Core/WindowList.hpp"
#include "Platform/InputState.hpp"
#include "Platform/Privacy.hpp"
#include "Support/PermissionsService.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

using platform::Pid;
using platform::RunningApplication;
namespace WN = platform::WorkspaceNotification;

namespace {

// The application a workspace notification is about.
std::optional<RunningApplication> applicationOf(const platform::Notification& n) {
  const auto& info = n.userInfo;
  // A notification without an integer pid is dropped. The other fields are optional and stay unset
  // when they are absent or of the wrong type.
  if (!info.is_object() || !info.contains("pid") || !info["pid"].is_number_integer()) return std::nullopt;
  RunningApplication app;
  app.pid = info["pid"].get<Pid>();
  if (info.contains("bundleID") && info["bundleID"].is_string())
    app.bundleIdentifier = info["bundleID"].get<std::string>();
  if (info.contains("name") && info["name"].is_string()) app.localizedName = info["name"].get<std::string>();
  if (info.contains("activationPolicy") && info["activationPolicy"].is_number_integer())
    app.activationPolicy = static_cast<platform::ActivationPolicy>(info["activationPolicy"].get<int>());
  return app;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

AppMonitor::AppMonitor(const Collaborators& c)
    : workspace_(c.workspace),
      windowList_(c.windowList),
      ax_(c.ax),
      input_(c.input),
      runningApps_(c.runningApps),
      browserBridge_(c.browserBridge),
      appleScripts_(c.appleScripts),
      permissions_(c.permissions),
      preferences_(c.preferences),
      mru_(c.mru),
      thumbnails_(c.thumbnails),
      loop_(c.loop) {}

double AppMonitor::now() const {
  return loop_.now();
}

bool AppMonitor::isSuppressed() const {
  return loop_.uptime() < autoTrackSuppressedUntil_;
}

// Opens a hold lasting kSuppressionAfterActivation seconds on the uptime clock. Any pending
// end-of-hold check is dropped, so an activation seen during an earlier hold is forgotten.
void AppMonitor::suppressAutoTrackingAfterActivation(std::optional<platform::Pid> target) {
  autoTrackSuppressedUntil_ = loop_.uptime() + kSuppressionAfterActivation;
  suppressedFor_ = target;
  activatedWhileSuppressed_.reset();
  holdEnds_.invalidate();
}

bool AppMonitor::tabSnapshotTakenWithin(double seconds) const {
  return loop_.uptime() - lastSnapshotAt_ <= seconds;
}

double AppMonitor::userIdleSeconds() const {
  using T = platform::InputEventType;
  // The minimum over the event kinds is the age of the most recent input. Traced: a key 40 s ago
  // and a mouse move 3 s ago give 3.
  double idle = input_.secondsSinceLastEvent(T::keyDown);
  for (T type : {T::mouseMoved, T::leftMouseDown, T::scrollWheel, T::flagsChanged})
    idle = std::min(idle, input_.secondsSinceLastEvent(type));
  return idle;
}

void AppMonitor::start() {
  auto& center = workspace_.notificationCenter();
  // Each handler runs only for notifications that carry a pid; the registrations are kept in
  // observers_.
  auto on = [this, &center](const char* name, void (AppMonitor::*handler)(const RunningApplication&)) {
    observers_.push_back(center.observe(name, loop_, [this, handler](const platform::Notification& n) {
      if (auto app = applicationOf(n)) (this->*handler)(*app);
    }));
  };
  on(WN::kDidActivateApplication, &AppMonitor::didActivate);
  on(WN::kDidDeactivateApplication, &AppMonitor::didDeactivate);
  on(WN::kDidTerminateApplication, &AppMonitor::didTerminate);
  reconcileTimer_ = loop_.every(kReconcileInterval, [this] { reconcilePass(); });
  // The application already in front sends no activation notification, so its polls are started
  // here.
  if (auto front = workspace_.frontmostApplication()) {
    restartWindowFocusPoll(*front);
    restartFrontTabPoll(*front);
  }
}

void AppMonitor::didActivate(const RunningApplication& app) {
  // During a hold the target itself, or any application when no target is known, is not recorded.
  // Another application activated meanwhile is judged when the hold ends. It is recorded only if
  // it is still frontmost, no new hold has begun and chordActive_ is unset. A later such
  // activation replaces the pid to be judged.
  if (isSuppressed()) {
    if (suppressedFor_ && app.pid != *suppressedFor_) {
      activatedWhileSuppressed_ = app.pid;
      // Looked at once the hold is over, whether the application has a window or not.
      holdEnds_ = loop_.after(autoTrackSuppressedUntil_ - loop_.uptime(), [this] {
        const auto pid = std::exchange(activatedWhileSuppressed_, std::nullopt);
        const auto front = workspace_.frontmostApplication();
        if (!pid || !front || front->pid != *pid || isSuppressed() || chordActive_) return;
        // Seeding the polled window number keeps windowFocusTick from taking this same window for
        // a change and bumping the application again.
        if (auto window = windowList_.frontWindow(*pid)) lastPolledWindowNumber_[*pid] = window->windowNumber;
        mru_->bumpApp(*front, now());
        captureThumbnail(*front, false, true);
      });
    } else {
      activatedWhileSuppressed_.reset();
    }
  } else {
    activatedWhileSuppressed_.reset();
    mru_->bumpApp(app, now());
  }
  snapshotCurrentTab(app, false);
  restartFrontTabPoll(app);
  restartWindowFocusPoll(app);
}

// The application being left is dated 0.75 s before the moment, so the one being activated ranks
// ahead of it whichever of the two notifications arrives first.
void AppMonitor::didDeactivate(const RunningApplication& app) {
  // Only polls owned by the application being left are stopped; a poll already moved to another
  // application keeps running.
  if (frontTabPollPID_ == app.pid) {
    frontTabPoll_.invalidate();
    frontTabPollPID_.reset();
  }
  if (windowFocusPollPID_ == app.pid) {
    windowFocusPoll_.invalidate();
    windowFocusPollPID_.reset();
  }
  lastPolledWindowNumber_.erase(app.pid);
  if (!isSuppressed()) mru_->bumpApp(app, now() - MRUManager::kDeactivationBackdate);
  snapshotCurrentTab(app, true);
  // Every on-screen window of the application being left is pictured once it settles, plus one
  // window that still lacks a picture.
  captureThumbnail(app, true, true);
  thumbnails_.captureOneMissingWindow();
}

void AppMonitor::didTerminate(const RunningApplication& app) {
  if (!app.bundleIdentifier) return;
  const std::string& bundleID = *app.bundleIdentifier;
  bool otherAlive = false;
  // If another instance of the same bundle has not terminated, only the entries carrying this pid
  // are removed.
  for (const auto& other : workspace_.runningApplications(bundleID))
    if (other.pid != app.pid && !other.isTerminated) otherAlive = true;
  if (otherAlive) {
    // Only this instance's entries go; the other instance keeps the bundle's tabs.
    mru_->removeWhere([&](const SwitchableItem& e) { return e.pid == app.pid; });
    return;
  }
  mru_->removeApp(bundleID);
  // With the last instance gone, a browser's tabs are purged and its bridge is told.
  if (auto browser = browsers::fromBundleID(bundleID)) {
    mru_->purgeTabs(*browser);
    browserBridge_.browserQuit(*browser);
  }
}

void AppMonitor::reconcilePass() {
  // The dead-and-expired purge runs even when the user is idle; only the tab work stops after
  // kIdleStopsTabWork seconds without input.
  if (chordActive_) return;
  mru_->purgeDeadAndExpired();
  if (userIdleSeconds() >= kIdleStopsTabWork) return;
  for (Browser browser : browsers::all()) {
    if (!runningApps_.first(std::string(browsers::bundleID(browser)))) continue;
    if (browsers::isEditor(browser)) continue;
    // Chromium browsers with a live extension are synced by request; the rest are scripted only
    // when automation is granted.
    if (browsers::isChromiumFamily(browser) && browserBridge_.isExtensionLive(browser)) {
      browserBridge_.requestChromiumSync(browser);  // the extension answers with a full sync
      continue;
    }
    // The decision uses the status as cached now; a refresh only informs later passes.
    auto cached = permissions_.automationCacheEntry(browser);
    if (!cached || loop_.uptime() - cached->at > PermissionsService::kAutomationStaleAfter)
      permissions_.refreshAutomationStatus(browser);
    // A missing cache entry also skips this pass, even though a refresh was just requested.
    if (!cached || cached->status != platform::Privacy::kAutomationGranted) continue;
    appleScripts_.liveTabKeysAsync(
        browser, [this, browser, watch = alive_.watch()](std::optional<AppleScriptOutput::Lines> keys) {
          if (!watch.expired() && keys) mru_->reconcileKeys(browser, keys->views(), MRUManager::kStrikeLimit);
        });
  }
}

void AppMonitor::restartWindowFocusPoll(const RunningApplication& app) {
  windowFocusPoll_.invalidate();
  windowFocusPollPID_.reset();
  if (!app.bundleIdentifier) return;
  // A browser whose tabs are reported is followed by tab, so no window poll starts; the previous
  // poll is cancelled either way.
  if (auto browser = browsers::fromBundleID(*app.bundleIdentifier);
      browser && browserBridge_.reportsTabs(*browser))
    return;  // tracked by tab
  windowFocusPollPID_ = app.pid;
  if (auto front = windowList_.frontWindow(app.pid)) {
    lastPolledWindowNumber_[app.pid] = front->windowNumber;
  } else {
    lastPolledWindowNumber_.erase(app.pid);
  }
  windowFocusPoll_ = loop_.every(kPollInterval, [this, pid = app.pid] { windowFocusTick(pid); });
}

void AppMonitor::windowFocusTick(Pid pid) {
  if (chordActive_ || isSuppressed()) return;
  auto front = workspace_.frontmostApplication();
  if (!front || front->pid != pid) {
    windowFocusPoll_.invalidate();
    windowFocusPollPID_.reset();
    return;
  }
  auto window = windowList_.frontWindow(pid);
  if (!window) return;
  auto last = lastPolledWindowNumber_.find(pid);
  // If the window is the same as at the last tick, only its entry is refreshed and nothing is
  // bumped.
  if (last != lastPolledWindowNumber_.end() && last->second == window->windowNumber) {
    if (front->bundleIdentifier) mru_->refreshFrontWindow(*front->bundleIdentifier, window->windowNumber);
    return;
  }
  // The front window changed: picture the one just left once it has settled.
  if (last != lastPolledWindowNumber_.end() && front->bundleIdentifier)
    thumbnails_.captureWhenSettled(last->second, pid,
                                   {SwitchableItem::windowItemID(*front->bundleIdentifier, last->second)},
                                   ThumbnailStore::kSettleDelay, 0);
  lastPolledWindowNumber_[pid] = window->windowNumber;
  mru_->bumpApp(*front, now());
  captureThumbnail(*front, false, true);
}

void AppMonitor::restartFrontTabPoll(const RunningApplication& app) {
  frontTabPoll_.invalidate();
  frontTabPollPID_.reset();
  if (!app.bundleIdentifier) return;
  auto browser = browsers::fromBundleID(*app.bundleIdentifier);
  if (!browser) return;
  // Extensions report tab changes themselves; Safari is always polled.
  if (*browser != Browser::safari && browserBridge_.isExtensionLive(*browser)) return;
  // Only one front-tab poll runs at a time. It names the application by bundle ID, and it ends
  // itself once another bundle is frontmost.
  frontTabPollPID_ = app.pid;
  frontTabPoll_ =
      loop_.every(kPollInterval, [this, bundleID = *app.bundleIdentifier] { frontTabTick(bundleID); });
}

void AppMonitor::frontTabTick(const std::string& bundleID) {
  if (chordActive_) return;
  auto front = workspace_.frontmostApplication();
  if (!front || front->bundleIdentifier != bundleID) {
    frontTabPoll_.invalidate();
    frontTabPollPID_.reset();
    return;
  }
  // Script the browser only when there was input since about the last snapshot.
  const double elapsed = loop_.uptime() - lastSnapshotAt_;
  // Snapshots only when the latest input came after a point about one second before the last
  // snapshot. Traced: the last snapshot was 5 s ago and input 3 s ago, so 3 <= 6 and it snapshots;
  // with input 10 s ago, it skips.
  if (userIdleSeconds() <= elapsed + 1.0) snapshotCurrentTab(*front, false);
}

void AppMonitor::snapshotCurrentTab(const RunningApplication& app, bool backdated) {
  // Nothing is snapshotted during a hold, for an editor, or without automation permission.
  if (isSuppressed() || !app.bundleIdentifier) return;
  auto browser = browsers::fromBundleID(*app.bundleIdentifier);
  if (!browser || browsers::isEditor(*browser)) return;
  if (permissions_.automationStatus(*browser) != platform::Privacy::kAutomationGranted) return;
  // A backdated snapshot uses the same backdate as the application bump in didDeactivate.
  const double date = backdated ? now() - MRUManager::kDeactivationBackdate : now();
  if (*browser != Browser::safari) {
    snapshotFrontTab(*browser, date);
    return;
  }
  // Safari first has its window names scripted, so that private and tabless front windows can be
  // told apart from browsing ones.
  lastSnapshotAt_ = loop_.uptime();
  appleScripts_.scriptedWindowNamesAsync(
      Browser::safari,
      [this, watch = alive_.watch(), app, date](std::optional<std::vector<std::string>> names, bool fresh) {
        if (watch.expired() || !names) return;
        const auto titles = ax_.windowTitles(app.pid);
        if (!titles.empty() && AXWindowBridge::isPrivateWindowTitle(titles.front(), *names)) {
          notePrivateFrontWindow(app);  // nothing about a private window is recorded
          return;
        }
        // A front window that is not private clears every private mark held for this pid.
        privateBrowserWindows_.erase(app.pid);
        auto aux = AXWindowBridge::auxWindowTitle(titles, app.localizedName, *names);
        if (aux) {
          // A window without tabs (Settings) is in front: the browsing tab behind it is not in use.
          // Names that are not fresh cannot tell that window apart, so nothing is recorded then.
          if (fresh)
            mru_->touchScriptedTab(Browser::safari, MRUManager::kAuxPlaceholderURL, *aux, "aux", std::nullopt,
                                   date, false);
          return;
        }
        if (!aux && !titles.empty()) {
          // Placeholder entries whose title no longer names any open window are dropped before the
          // front tab is recorded.
          mru_->removeWhere([&](const SwitchableItem& e) {
            return e.kind == ItemKind::tab && e.browser == Browser::safari &&
                   e.url == MRUManager::kAuxPlaceholderURL &&
                   std::find(titles.begin(), titles.end(), e.title) == titles.end();
          });
        }
        snapshotFrontTab(Browser::safari, date);
      });
}

void AppMonitor::snapshotFrontTab(Browser browser, double date) {
  // With a live extension the tab data is already at hand and no script runs. Otherwise
  // lastSnapshotAt_ is stamped and the current tab is scripted.
  if (browserBridge_.isExtensionLive(browser)) {
    mru_->refreshFrontTab(browser, date);
    return;
  }
  lastSnapshotAt_ = loop_.uptime();
  appleScripts_.currentTabAsync(
      browser, [this, watch = alive_.watch(), browser, date](AppleScriptBridge::CurrentTab tab) {
        if (watch.expired()) return;
        mru_->touchScriptedTab(browser, tab.url, tab.title, tab.windowID, tab.position, date, false);
      });
}

void AppMonitor::captureFrontmostForChord(const ChordSnapshot& chord) {
  auto front = workspace_.frontmostApplication();
  if (!front) return;
  const std::string own = workspace_.ownBundleIdentifier();
  // This program's own windows are not pictured. The capture is unsettled and covers only the
  // front window, as the chord read it.
  if (front->bundleIdentifier.value_or("") == own) return;
  captureThumbnail(*front, false, false, &chord);
}

void AppMonitor::recordFrontmostWindowNow(const ChordSnapshot& chord) {
  auto front = workspace_.frontmostApplication();
  if (!front || !front->bundleIdentifier || browsers::fromBundleID(*front->bundleIdentifier)) return;
  mru_->bumpApp(*front, now(), chord);
  if (auto window = windowList_.frontWindow(front->pid, chord)) {
    mru_->refreshFrontWindow(*front->bundleIdentifier, window->windowNumber);
    // Seeding the polled number keeps the next window-poll tick from counting this window as a
    // change.
    lastPolledWindowNumber_[front->pid] = window->windowNumber;
  } else {
    lastPolledWindowNumber_.erase(front->pid);
  }
}

void AppMonitor::captureThumbnail(const RunningApplication& app, bool allWindows, bool settled,
                                  const ChordSnapshot* chord) {
  if (!thumbnails_.isAvailable() || !app.bundleIdentifier) return;
  const std::string& bundleID = *app.bundleIdentifier;
  if (auto browser = browsers::fromBundleID(bundleID)) {
    // A private front window gets no picture unless the preference includes private tabs.
    if (frontWindowIsPrivate(app.pid, chord)) return;  // no picture of a private window
    std::vector<std::string> keys{SwitchableItem::appID(bundleID)};
    // The most recent tab's ID goes ahead of the app ID only when the front window seems to show
    // that tab.
    if (auto tab = mru_->mostRecentTabItemID(*browser);
        tab && frontWindowShows(*tab, *browser, app.pid, chord))
      keys.insert(keys.begin(), *tab);
    thumbnails_.captureFrontWindow(app.pid, keys, settled, chord);
    return;
  }
  // The application's on-screen windows, front to back: told from the chord's read, or read now.
  std::shared_ptr<const std::vector<WindowList::Info>> read;
  std::vector<const WindowList::Info*> own;
  // With a chord, the windows come from its read. Otherwise the list is read now and filtered by
  // pid, and `read` keeps the entries alive for the pointers.
  if (chord) {
    own = chord->onScreenWindowsOf(app.pid);
  } else {
    read = windowList_.sharedRealWindows(true);
    for (const WindowList::Info& w : *read)
      if (w.pid == app.pid) own.push_back(&w);
  }
  for (const WindowList::Info* w : own) {
    std::vector<std::string> keys{SwitchableItem::windowItemID(bundleID, w->windowNumber)};
    if (settled) {
      thumbnails_.captureWhenSettled(w->windowNumber, app.pid, keys, ThumbnailStore::kSettleDelay, 0);
    } else {
      thumbnails_.captureWindow(w->windowNumber, app.pid, keys, false, {}, chord);
    }
    if (!allWindows) break;
  }
}

void AppMonitor::notePrivateFrontWindow(const RunningApplication& app) {
  if (auto front = windowList_.frontWindow(app.pid))
    privateBrowserWindows_[app.pid].insert(front->windowNumber);
}

std::optional<WindowList::Info> AppMonitor::frontWindow(Pid pid, const ChordSnapshot* chord) const {
  return chord ? windowList_.frontWindow(pid, *chord) : windowList_.frontWindow(pid);
}

bool AppMonitor::frontWindowIsPrivate(Pid pid, const ChordSnapshot* chord) const {
  if (preferences_.includePrivateTabs.get()) return false;
  auto front = frontWindow(pid, chord);
  if (!front) return false;
  if (auto it = privateBrowserWindows_.find(pid);
      it != privateBrowserWindows_.end() && it->second.contains(front->windowNumber))
    return true;
  // Besides windows marked by a Safari snapshot, a title ending in ", Private Browsing" marks a
  // window as private.
  return front->title && endsWith(*front->title, ", Private Browsing");
}

bool AppMonitor::frontWindowShows(const std::string& tabItemID, Browser browser, Pid pid,
                                  const ChordSnapshot* chord) const {
  // Terminal's front window is taken to show its most recent tab without comparing titles.
  if (browser == Browser::terminal) return true;
  auto front = frontWindow(pid, chord);
  if (!front) return false;
  if (auto it = privateBrowserWindows_.find(pid);
      it != privateBrowserWindows_.end() && it->second.contains(front->windowNumber))
    return false;
  if (!front->title || front->title->empty()) return true;
  auto tabTitle = mru_->title(tabItemID);
  if (!tabTitle || tabTitle->empty()) return true;
  // Safari needs an exact match; other browsers need the tab title at the start of the window
  // title. Traced: a window "Docs - Browser" with tab "Docs" matches, but not for Safari.
  if (browser == Browser::safari) return *front->title == *tabTitle;
  return front->title->rfind(*tabTitle, 0) == 0;
}

}  // namespace velvix
