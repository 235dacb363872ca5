/*
 * Models a whole simulated desktop: applications, windows and their front-to-back order, browser
 * tabs, displays and their Spaces, the Dock, and cached window pictures. Every change passes
 * through noteChanged, which raises the revision and tells the watchers. Window and application
 * changes are also kept as touches, so changesSince can list what changed after a revision, or
 * answer "everything" once that record was cleared or noteEverythingChanged ran. The non-const
 * app() and window() lookups count as taking the item for change and stamp it, so read-only
 * callers go through std::as_const. Launch, terminate and activation notifications are posted to
 * the loop for a later turn; sleep, wake and screen-lock notifications go out at once.
 */
#include "Platform/Simulated/SimDesktop.hpp"

#include "Platform/FileURL.hpp"
#include "Platform/Simulated/SimDock.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Simulated/SimAccessibility.hpp"
#include "Platform/Simulated/SimAccessibilityDisplay.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimAudioInput.hpp"
#include "Platform/Simulated/SimBrowserExtensions.hpp"
#include "Platform/Simulated/SimBundleReader.hpp"
#include "Platform/Simulated/SimChromiumExtension.hpp"
#include "Platform/Simulated/SimDesktopProcessTable.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Simulated/SimExtensionsPage.hpp"
#include "Platform/Simulated/SimInProcessScripts.hpp"
#include "Platform/Simulated/SimInput.hpp"
#include "Platform/Simulated/SimInputState.hpp"
#include "Platform/Simulated/SimKeyboardLayout.hpp"
#include "Platform/Simulated/SimLauncher.hpp"
#include "Platform/Simulated/SimLoginItems.hpp"
#include "Platform/Simulated/SimPasteboard.hpp"
#include "Platform/Simulated/SimPrivacy.hpp"
#include "Platform/Simulated/SimSafariExtensionSettings.hpp"
#include "Platform/Simulated/SimScreenCapture.hpp"
#include "Platform/Simulated/SimScreens.hpp"
#include "Platform/Simulated/SimScriptRunner.hpp"
#include "Platform/Simulated/SimSecureInputState.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Platform/Simulated/SimSystemSettings.hpp"
#include "Platform/Simulated/SimSystemState.hpp"
#include "Platform/Simulated/SimURLOpener.hpp"
#include "Platform/Simulated/SimWindowServer.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"

namespace velvix::sim {

using platform::Pid;

SimDesktop::SimDesktop(platform::MainLoop& loop, std::function<void(double)> spendTime)
    : loop_(loop),
      spendTime_(std::move(spendTime)),
      activities_(std::make_shared<std::vector<std::string>>()),
      workspace_(std::make_unique<SimWorkspace>(*this)),
      loginItems_(std::make_unique<SimLoginItems>()),
      windowServer_(std::make_unique<SimWindowServer>(*this)),
      accessibility_(std::make_unique<SimAccessibility>(*this)),
      privacy_(std::make_unique<SimPrivacy>(*this)),
      application_(std::make_unique<SimApplication>(*this)),
      launcher_(std::make_unique<SimLauncher>()),
      processes_(std::make_unique<SimDesktopProcessTable>(*this)),
      scripts_(std::make_unique<SimScriptRunner>(*this)),
      inProcessScripts_(std::make_unique<SimInProcessScripts>(*this)),
      bundles_(std::make_unique<SimBundleReader>()),
      screens_(std::make_unique<SimScreens>(*this)),
      screenCapture_(std::make_unique<SimScreenCapture>(*this)),
      secureInputState_(std::make_unique<SimSecureInputState>(*this)),
      inputState_(std::make_unique<SimInputState>(*this)),
      input_(std::make_unique<SimInput>(*this)),
      symbolicHotKeys_(std::make_unique<SimSymbolicHotKeys>()),
      microphone_(std::make_unique<SimAudioInput>()) {
  setIdle(0);
  // The login items save the kept state on each change, but only once keepStateIn has created it;
  // before that noteKeptStateChanged does nothing.
  loginItems_->changed = [this] { noteKeptStateChanged(); };
}

SimDesktop::~SimDesktop() = default;

// Replaces any earlier kept state; from then on each change to the login items is saved through
// it.
void SimDesktop::keepStateIn(const std::string& folder, std::function<void(const std::string&)> report) {
  keptState_ = std::make_unique<SimSystemState>(*this, folder, std::move(report));
}

void SimDesktop::noteProgramQuit() {
  // The microphone change waiting for the program's quit is applied once and then dropped, so a
  // later quit changes nothing.
  if (!microphoneOnceQuit) return;
  microphone_->changeAsAnotherApplication(*microphoneOnceQuit);
  microphoneOnceQuit.reset();
}

void SimDesktop::noteKeptStateChanged() {
  if (keptState_) keptState_->save();
}

// ---- changes

void SimDesktop::movePointer(Point at) {
  // Only a pointer in the Dock's strip, before or after, is looked up among its icons.
  const auto strip = dock_ ? dock_->strip() : std::nullopt;
  // Both the old and the new pointer are tested, so leaving the strip still clears the item the
  // pointer was over.
  const bool nearDock = strip && (strip->contains(pointer_) || strip->contains(at));
  const SimDockItem* was = nearDock ? dock_->itemAt(pointer_) : nullptr;
  pointer_ = at;
  // The Dock is marked changed when it scrolled under the pointer or when the item under the
  // pointer differs from the one under the old pointer.
  const bool scrolled = nearDock && dock_->followPointer(at);
  if (scrolled || (nearDock && dock_->itemAt(at) != was)) noteDockChanged();
  if (pointerMoved) {
    const auto handler = pointerMoved;  // the handler may replace itself
    handler(at);
  }
}

void SimDesktop::noteChanged() {
  // Relaxed, since the count only orders changes and guards no other data.
  revision_.fetch_add(1, std::memory_order_relaxed);
  if (watchers_.empty()) return;
  // Dropped watch tokens leave expired entries behind; they are pruned here before the copy is
  // taken.
  std::erase_if(watchers_, [](const auto& watcher) { return watcher.expired(); });
  // A watcher may start or end a watch while it is told: it is told from a copy.
  const auto watchers = watchers_;
  for (const auto& watcher : watchers)
    if (auto changed = watcher.lock()) (*changed)();
}

std::shared_ptr<void> SimDesktop::watchChanges(std::function<void()> changed) {
  // The caller keeps the returned pointer as the watch; only a weak reference is held here, so
  // dropping it ends the watch at the next change.
  auto watch = std::make_shared<std::function<void()>>(std::move(changed));
  watchers_.push_back(watch);
  return watch;
}

namespace {
// How many changes of windows and applications are kept for those who look at what changed
// since they last looked: far more than a turn of the loop makes, short of a whole large desktop.
constexpr std::size_t kMostKeptChanges = 4096;
}  // namespace

SimDesktop::Changes SimDesktop::changesSince(std::uint64_t since) const {
  Changes changes;
  // A caller who last looked before the record was cleared, or before an everything-change, cannot
  // be given a list and gets everything.
  if (since < changesKeptFrom_ || since < everythingChangedAt_) {
    changes.everything = true;
    return changes;
  }
  changes.dock = dockChangedAt_ > since;
  // touches_ stays sorted by revision because keep only appends at the current revision or raises
  // the last entry's. Example: touches w5@8, app12@11, w7@14 and since 11 give windows {7} only.
  const auto after = std::upper_bound(touches_.begin(), touches_.end(), since,
                                      [](std::uint64_t r, const Touch& touch) { return r < touch.revision; });
  for (auto touch = after; touch != touches_.end(); ++touch) {
    if (touch->isApp)
      changes.apps.push_back(static_cast<platform::Pid>(touch->id));
    else
      changes.windows.push_back(touch->id);
  }
  return changes;
}

void SimDesktop::keep(Touch touch) {
  // Each touch carries the revision its change was noted at, which changesSince compares with.
  touch.revision = revision();
  // A window looked at again and again (every key reaches the front window) is kept once.
  if (!touches_.empty() && touches_.back().id == touch.id && touches_.back().isApp == touch.isApp) {
    // Example: keys to window 7 at revisions 20, 21 and 22 leave one touch, w7@22, which still
    // sorts last.
    touches_.back().revision = touch.revision;
    return;
  }
  // At the limit the record is thrown away, not trimmed: changesKeptFrom_ makes changesSince
  // answer everything to anyone who looked before this change.
  if (touches_.size() >= kMostKeptChanges) {
    touches_.clear();
    changesKeptFrom_ = touch.revision;
    return;
  }
  touches_.push_back(touch);
}

void SimDesktop::noteWindowChanged(SimWindow& window, bool lookChanged) {
  noteChanged();
  window.changedAt = revision();
  // Stamped per owner as well, so windowsChangedAt can tell whether any window of an application
  // changed.
  windowsChangedAt_[window.owner] = revision();
  // lookChangedAt feeds the picture cache in renderWindow; raising passes false so a raise keeps
  // the window's cached picture.
  if (lookChanged) window.lookChangedAt = revision();
  keep({.id = window.number});
}

void SimDesktop::noteWindowClosed(std::int64_t number, Pid owner) {
  // The window is gone, so only its owner's stamp and a touch record the close.
  noteChanged();
  windowsChangedAt_[owner] = revision();
  keep({.id = number});
}

void SimDesktop::noteAppChanged(SimApp& app) {
  noteChanged();
  app.changedAt = revision();
  keep({.id = app.pid, .isApp = true});
}

void SimDesktop::noteEverythingChanged() {
  noteChanged();
  // changesSince answers everything for any revision before this one.
  everythingChangedAt_ = revision();
}

void SimDesktop::noteDockChanged() {
  noteChanged();
  dockChangedAt_ = revision();
}

// ---- applications

Pid SimDesktop::launch(const AppSpec& spec) {
  // nextPid_ stays above every pid used. Example: nextPid_ 100 with spec pid 250 gives 250 and
  // then 251; spec pid 50 gives 50 and moves nextPid_ to 101.
  Pid pid = spec.pid.value_or(nextPid_);
  nextPid_ = std::max(nextPid_, pid) + 1;
  auto app = std::make_unique<SimApp>();
  app->pid = pid;
  if (!spec.bundleID.empty()) app->bundleID = spec.bundleID;
  if (!spec.name.empty()) app->name = spec.name;
  // Example: the name "Editor" gives "/Applications/Editor.app"; without a name the bundle ID is
  // used in its place.
  app->bundlePath = "/Applications/" + (spec.name.empty() ? spec.bundleID : spec.name) + ".app";
  app->activationPolicy = spec.activationPolicy;
  app->ignoresTermination = spec.ignoresTermination;
  app->quitDelay = spec.quitDelay;
  SimBundleReader::Bundle bundle;
  if (app->bundleID) bundle.info["CFBundleIdentifier"] = *app->bundleID;
  bundle.info["CFBundleIconFile"] = "AppIcon";
  bundles_->add(*app->bundlePath, std::move(bundle));
  // A running application is installed where it runs from.
  if (app->bundleID && std::none_of(installed_.begin(), installed_.end(),
                                    [&](const InstalledApp& i) { return i.path == *app->bundlePath; }))
    installed_.push_back({*app->bundleID, app->name.value_or(*app->bundleID), *app->bundlePath});
  // Posted before the application is stored; the notification's values are copied now and reach
  // observers on a later turn of the loop.
  postWorkspace(platform::WorkspaceNotification::kDidLaunchApplication, *app);
  SimApp& launched = *app;
  {
    auto lock = lockForChange();
    // A launch under a pid already in use replaces that application: indexApp first drops the old
    // pointer from the bundle index, then the assignment below destroys the old object.
    indexApp(*app);
    apps_[pid] = std::move(app);
  }
  // The Dock marks the applications that run.
  noteAppChanged(launched);
  noteDockChanged();
  // A browser runs the extension it loaded at each of its starts.
  if (browserExtensions_) browserExtensions_->browserStarted(pid);
  return pid;
}

Pid SimDesktop::launchSelf(const std::string& bundleID, const std::string& name, std::optional<Pid> pid) {
  // A requested pid that is not positive or already belongs to an application is ignored and a new
  // one is chosen. The non-const lookup here also stamps that existing application as changed.
  if (pid && (*pid <= 0 || app(*pid))) pid.reset();
  selfPid_ = launch({.bundleID = bundleID,
                     .name = name,
                     .activationPolicy = platform::ActivationPolicy::Accessory,
                     .pid = pid});
  return selfPid_;
}

void SimDesktop::terminate(Pid pid) {
  SimApp* a = app(pid);
  // Terminating twice does nothing; the application stays in apps_ with the flag set, and apps()
  // skips it.
  if (!a || a->terminated) return;
  {
    auto lock = lockForChange();
    a->terminated = true;
  }
  // windowsOf returns a copy, so closing windows while walking it leaves the loop intact.
  for (auto number : windowsOf(pid)) closeWindow(number);
  // Frontmost is cleared without a deactivation notification; only the termination notification is
  // posted.
  if (frontmost_ == pid) frontmost_.reset();
  if (dock_ && a->bundlePath) dock_->noteTerminated(platform::FileURL::fromPath(*a->bundlePath, true));
  noteDockChanged();
  postWorkspace(platform::WorkspaceNotification::kDidTerminateApplication, *a);
}

// Looks an application up to change it: a found one is stamped changed, and a miss still counts as
// a change.
SimApp* SimDesktop::app(Pid pid) {
  auto it = appsByPid_.find(pid);
  if (it == appsByPid_.end()) {
    noteChanged();
    return nullptr;
  }
  noteAppChanged(*it->second);
  return it->second;
}

const SimApp* SimDesktop::app(Pid pid) const {
  auto it = appsByPid_.find(pid);
  return it == appsByPid_.end() ? nullptr : it->second;
}

std::vector<const SimApp*> SimDesktop::apps() const {
  std::vector<const SimApp*> result;
  for (const auto& [pid, app] : apps_)
    if (!app->terminated) result.push_back(app.get());
  return result;
}

// The bundle's list is sorted by pid, so the result comes in pid order; terminated ones are
// skipped and the bundle ID is checked again.
std::vector<const SimApp*> SimDesktop::apps(const std::string& bundleID) const {
  std::vector<const SimApp*> result;
  auto it = appsByBundle_.find(bundleID);
  if (it == appsByBundle_.end()) return result;
  for (const SimApp* app : it->second)
    if (!app->terminated && app->bundleID == bundleID) result.push_back(app);
  return result;
}

// A launch under the pid of an earlier application replaces it: the index lets go of the old one.
void SimDesktop::indexApp(SimApp& app) {
  // Removes the replaced application from every bundle's list, whichever bundle it had.
  if (auto old = appsByPid_.find(app.pid); old != appsByPid_.end())
    for (auto& [bundleID, same] : appsByBundle_) std::erase(same, old->second);
  appsByPid_[app.pid] = &app;
  if (!app.bundleID) return;
  auto& same = appsByBundle_[*app.bundleID];
  // Inserted at its sorted place, so each list stays ordered by pid.
  auto at = std::lower_bound(same.begin(), same.end(), app.pid,
                             [](const SimApp* a, Pid pid) { return a->pid < pid; });
  same.insert(at, &app);
}

void SimDesktop::activate(Pid pid) {
  // Counted as a change even when the pid is unknown or terminated.
  noteChanged();
  // Looked at without taking it for change: its windows look the same unless it was hidden.
  const SimApp* a = std::as_const(*this).app(pid);
  if (!a || a->terminated) return;
  // Unhiding goes through the non-const lookup so the application is stamped changed.
  if (a->hidden) app(pid)->hidden = false;
  // Notifications only when the front application really changes: the previous one's deactivation
  // first, then this one's activation.
  if (frontmost_ != pid) {
    if (frontmost_)
      if (const SimApp* previous = std::as_const(*this).app(*frontmost_))
        postWorkspace(platform::WorkspaceNotification::kDidDeactivateApplication, *previous);
    postWorkspace(platform::WorkspaceNotification::kDidActivateApplication, *a);
  }
  frontmost_ = pid;
  // The Space switch comes before the raise so the window raised is on the Space now shown.
  switchToSpaceOf(pid);
  // Raises the first window in the application's own front-to-back order that is neither minimized
  // nor off the normal layer.
  for (auto number : windowsOf(pid)) {
    const SimWindow* w = std::as_const(*this).window(number);
    if (w && !w->minimized && w->layer == 0) {
      raiseWindow(number);
      break;
    }
  }
  if (application_) application_->noteKeyWindow();
}

std::optional<Pid> SimDesktop::open(const std::string& path, bool activates) {
  // Only installed paths open; an unknown path gives no pid and launches nothing.
  auto it = std::find_if(installed_.begin(), installed_.end(),
                         [&](const InstalledApp& a) { return a.path == path; });
  if (it == installed_.end()) return std::nullopt;
  // An application of the same bundle ID already running is reused and activated only when asked.
  for (const SimApp* running : apps())
    if (running->bundleID == it->bundleID) {
      if (activates) activate(running->pid);
      return running->pid;
    }
  Pid pid = launch({.bundleID = it->bundleID, .name = it->name});
  SimApp* a = app(pid);
  // The opened path replaces the default path launch gave it.
  a->bundlePath = path;
  a->finishedLaunching = false;
  // The application counts as still launching until its launchTime passes; the callback looks it
  // up again by pid, so an application gone by then is not touched.
  pendingQuits_.push_back(loop_.after(
      it->launchTime,
      [this, pid] {
        if (SimApp* launched = app(pid)) launched->finishedLaunching = true;
      },
      platform::TimerMode::Common));
  if (activates) activate(pid);
  return pid;
}

void SimDesktop::postWorkspace(const char* name, const SimApp& app) {
  // The values are copied now and the name is turned into a std::string, as only a pointer was
  // given; observers hear on a later turn of the loop.
  nlohmann::json info{{"pid", app.pid}, {"activationPolicy", static_cast<int>(app.activationPolicy)}};
  if (app.bundleID) info["bundleID"] = *app.bundleID;
  if (app.name) info["name"] = *app.name;
  loop_.post(
      [this, name = std::string(name), info = std::move(info)] { workspaceNotifications_.post(name, info); });
}

void SimDesktop::sleep() {
  // Sleeping while asleep, and waking while awake, do nothing.
  if (asleep_) return;
  asleep_ = true;
  noteEverythingChanged();
  workspaceNotifications_.post(platform::WorkspaceNotification::kWillSleep);
}

void SimDesktop::wake() {
  if (!asleep_) return;
  asleep_ = false;
  noteEverythingChanged();
  // Waking turns off every event tap that was on; unlocking the screen does the same below.
  for (auto tap : input().enabledTaps()) input().setEnabled(tap, false);
  workspaceNotifications_.post(platform::WorkspaceNotification::kDidWake);
  workspaceNotifications_.post(platform::WorkspaceNotification::kScreensDidWake);
}

void SimDesktop::lockScreen() {
  if (screenLocked_) return;
  screenLocked_ = true;
  noteEverythingChanged();
  workspaceNotifications_.post(platform::WorkspaceNotification::kScreenIsLocked);
}

void SimDesktop::unlockScreen() {
  if (!screenLocked_) return;
  screenLocked_ = false;
  noteEverythingChanged();
  for (auto tap : input().enabledTaps()) input().setEnabled(tap, false);
  workspaceNotifications_.post(platform::WorkspaceNotification::kScreenIsUnlocked);
}

void SimDesktop::deactivate(Pid pid) {
  noteChanged();
  // Only the front application can be deactivated; any other pid changes nothing more.
  if (frontmost_ != pid) return;
  frontmost_.reset();
  if (const SimApp* a = std::as_const(*this).app(pid))
    postWorkspace(platform::WorkspaceNotification::kDidDeactivateApplication, *a);
  if (application_) application_->noteKeyWindow();
}

// ---- windows

std::int64_t SimDesktop::addWindow(Pid owner, const WindowSpec& spec) {
  SimWindow w;
  // Numbers go up by one per window and windowsByNumber_ grows by one, so number minus
  // kFirstWindowNumber is the window's slot, which closeWindow clears.
  w.number = nextWindowNumber_++;
  w.owner = owner;
  w.title = spec.title;
  w.bounds = spec.bounds;
  w.layer = spec.layer;
  w.minimized = spec.minimized;
  // Without a Space given, the window goes to the current Space of the first display.
  w.spaces = {spec.space.value_or(displays_.front().currentSpace)};
  w.inAccessibility = spec.inAccessibility;
  w.numberReadable = spec.numberReadable;
  w.hasCloseButton = spec.hasCloseButton;
  SimWindow& stored = windows_[w.number] = w;
  windowsByNumber_.push_back(&stored);
  // A new window goes in front, both in the global order and in its owner's.
  stack_.insert(stack_.begin(), w.number);
  auto& own = stackOf_[w.owner];
  own.insert(own.begin(), w.number);
  noteWindowChanged(stored);
  if (w.minimized) dock().noteMinimized(w.number, true);
  return w.number;
}

SimWindow* SimDesktop::window(std::int64_t number) {
  // Looks a window up to change it: a found one is stamped changed, look included, and a miss
  // still counts as a change.
  SimWindow* found = indexed(number);
  if (!found) {
    noteChanged();
    return nullptr;
  }
  noteWindowChanged(*found);
  return found;
}

std::vector<std::int64_t> SimDesktop::windowsOf(Pid pid) const {
  // A copy of the owner's order, so callers may close or raise windows while walking it.
  return windowOrderOf(pid);
}

std::uint64_t SimDesktop::windowsChangedAt(Pid pid) const {
  const auto it = windowsChangedAt_.find(pid);
  return it == windowsChangedAt_.end() ? 0 : it->second;
}

const std::vector<std::int64_t>& SimDesktop::windowOrderOf(Pid pid) const {
  static const std::vector<std::int64_t> none;
  auto it = stackOf_.find(pid);
  return it == stackOf_.end() ? none : it->second;
}

// Raises within both the global and the owner's order. An unknown number is only counted as a
// change; the key window is rechecked either way.
void SimDesktop::raiseWindow(std::int64_t number) {
  auto it = std::find(stack_.begin(), stack_.end(), number);
  if (it == stack_.end()) {
    noteChanged();
    return;
  }
  if (it == stack_.begin()) {
    noteChanged();  // in front already: nothing moves
  } else {
    // Moves only that window to the front and keeps the others' order. Example: 3, 7, 9 with 9
    // raised gives 9, 3, 7.
    std::rotate(stack_.begin(), it, it + 1);
    SimWindow& raised = windows_.at(number);
    auto& own = stackOf_[raised.owner];
    if (auto at = std::find(own.begin(), own.end(), number); at != own.end())
      std::rotate(own.begin(), at, at + 1);
    noteWindowChanged(raised, false);
  }
  if (application_) application_->noteKeyWindow();
}

void SimDesktop::setMinimized(std::int64_t number, bool minimized) {
  noteChanged();
  const SimWindow* found = std::as_const(*this).window(number);
  // Checked through the read-only lookup, so an unknown window or an unchanged state leaves no
  // window stamp.
  if (!found || found->minimized == minimized) return;
  SimWindow* w = window(number);
  w->minimized = minimized;
  dock().noteMinimized(number, minimized);
  if (application_) application_->noteKeyWindow();
}

void SimDesktop::closeWindow(std::int64_t number) {
  auto found = windows_.find(number);
  if (found == windows_.end()) {
    noteChanged();
    return;
  }
  const Pid owner = found->second.owner;
  // The owner is read before the entry is erased; the slot in windowsByNumber_ is cleared, not
  // removed, so the other numbers keep their slots.
  std::erase(stackOf_[owner], number);
  windowsByNumber_[static_cast<std::size_t>(number - kFirstWindowNumber)] = nullptr;
  windows_.erase(found);
  std::erase(stack_, number);
  noteWindowClosed(number, owner);
  // Tells the Dock the window is no longer minimized, which drops a tile it had.
  dock().noteMinimized(number, false);
  if (application_) application_->noteKeyWindow();
}

void SimDesktop::clickAt(Point point) {
  // The Dock is tried before any window; a Dock item with neither a window nor a running
  // application's URL does nothing.
  if (const SimDockItem* tile = dock().itemAt(point)) {
    if (tile->window) {
      // A minimized window's tile brings the window back.
      const std::int64_t number = *tile->window;
      if (const SimWindow* w = std::as_const(*this).window(number)) {
        const Pid owner = w->owner;
        setMinimized(number, false);
        activate(owner);
        raiseWindow(number);
      }
      return;
    }
    for (const SimApp* a : apps())
      if (a->bundlePath && tile->url && platform::FileURL::fromPath(*a->bundlePath, true) == *tile->url) {
        activate(a->pid);
        return;
      }
    return;
  }
  // Windows front to back: the first on-screen window holding the point takes the click, and no
  // window behind it is tried.
  for (auto number : stack_) {
    const SimWindow& w = windows_.at(number);
    if (!isOnScreen(w) || !w.bounds.contains(point)) continue;
    // Only windows on the normal layer have title buttons.
    const auto button = w.layer == 0 ? SimTitleBar::buttonAt(w.bounds, point) : std::nullopt;
    // Buttons of the program's own windows go first to ownTitleButton, and a true answer ends the
    // click there.
    if (button && w.owner == selfPid() && ownTitleButton && ownTitleButton(number, *button)) return;
    // Raised before any button acts, so a close or minimize applies to the front window.
    activate(w.owner);
    raiseWindow(number);
    if (button) return pressTitleButton(number, *button);
    SimSystemSettings::click(*this, w, point);
    return;
  }
}

void SimDesktop::pressTitleButton(std::int64_t number, SimTitleBar::Button button) {
  const SimWindow* w = std::as_const(*this).window(number);
  if (!w) return;
  switch (button) {
    case SimTitleBar::Button::close:
      if (w->hasCloseButton) closeWindow(number);
      return;
    case SimTitleBar::Button::minimize:
      setMinimized(number, true);
      return;
    case SimTitleBar::Button::zoom: {
      SimWindow* zoomed = window(number);
      // Zoom toggles: with bounds saved it restores them and forgets them.
      if (zoomed->unzoomedBounds) {
        zoomed->bounds = *std::exchange(zoomed->unzoomedBounds, std::nullopt);
        return;
      }
      // The visible area of the display the window is mostly on: below the menu bar, above the Dock.
      const Point centre{w->bounds.midX(), w->bounds.midY()};
      Rect area = displays_.front().frame;
      // The last display holding the window's centre wins; when none does, the first display is
      // used.
      for (const SimDisplay& d : displays_)
        if (d.frame.contains(centre)) area = d.frame;
      area.y += SimScreens::kMenuBarHeight;
      // The area is moved down by the menu bar height and shortened by the menu bar and Dock
      // heights together.
      area.height -= SimScreens::kMenuBarHeight + SimScreens::kDockHeight;
      zoomed->unzoomedBounds = zoomed->bounds;
      zoomed->bounds = area;
      return;
    }
  }
}

void SimDesktop::selectText(const platform::InputEvent& event) {
  using platform::EventType;
  // Mouse down starts a selection, drags extend it along the pressed line, and mouse up ends the
  // drag.
  if (event.type == EventType::leftMouseUp) {
    textDrag_.reset();
    return;
  }
  if (event.type == EventType::leftMouseDragged) {
    if (!textDrag_ || !textOffsetAt) return;
    SimWindow* w = window(textDrag_->window);
    // A window that closed or lost its text area ends the drag.
    if (!w || !w->textArea) return textDrag_.reset();
    const platform::AXRange& line = textDrag_->line;
    // Along the press's line: past its ends, the pointer stands at them.
    std::int64_t to =
        textOffsetAt(*w, event.location)
            .value_or(event.location.x < w->bounds.midX() ? line.location : line.location + line.length);
    // Example: line {10, 20} with anchor 15: a drag to offset 40 clamps to 30 and selects {15,
    // 15}; a drag to 12 selects {12, 3}.
    to = std::clamp(to, line.location, line.location + line.length);
    w->textArea->selection = {std::min(to, textDrag_->anchor), std::abs(to - textDrag_->anchor)};
    return;
  }
  if (event.type != EventType::leftMouseDown || !textOffsetAt) return;
  textDrag_.reset();
  // Only the frontmost on-screen window under the press counts; one without a text area ends the
  // press unhandled.
  for (auto number : stack_) {
    const SimWindow& front = windows_.at(number);
    if (!isOnScreen(front) || !front.bounds.contains(event.location)) continue;
    if (!front.textArea) return;
    const auto at = textOffsetAt(front, event.location);
    SimTextArea& area = *window(number)->textArea;
    // A press off the text clears the selection and starts no drag.
    if (!at) {
      area.selection = {};
      return;
    }
    const platform::AXRange line = area.lineAt(*at);
    // Three or more clicks select the line, two the word, one places the caret.
    area.selection = event.clickCount >= 3   ? line
                     : event.clickCount == 2 ? area.wordAt(*at)
                                             : platform::AXRange{*at, 0};
    // Only a single click starts a drag; double and triple clicks keep their word or line.
    if (event.clickCount < 2) textDrag_ = TextDrag{number, *at, line};
    return;
  }
}

void SimDesktop::performClose(Pid pid) {
  // Only the first on-screen window on the normal layer in the application's order is closed, and
  // that window ends the search even when it has no close button.
  for (auto number : windowsOf(pid)) {
    const SimWindow* w = std::as_const(*this).window(number);
    if (!w || w->layer != 0 || !isOnScreen(*w)) continue;
    if (w->tabs.size() > 1)
      closeTab(number, w->activeTab);
    else if (w->hasCloseButton)
      closeWindow(number);
    return;
  }
}

std::int64_t SimDesktop::addTab(std::int64_t number, SimTab tab, bool activate) {
  noteChanged();
  SimWindow* w = window(number);
  if (!w) return 0;
  // An id of 0 asks for a new one; nextTabID_ stays above every id given, so later new ids do not
  // collide with it.
  if (tab.id == 0) tab.id = nextTabID_++;
  nextTabID_ = std::max(nextTabID_, tab.id + 1);
  w->tabs.push_back(tab);
  // A window's first tab is always made active, so the window takes its title.
  if (activate || w->tabs.size() == 1) activateTab(number, w->tabs.size() - 1);
  return tab.id;
}

void SimDesktop::activateTab(std::int64_t number, std::size_t index) {
  noteChanged();
  SimWindow* w = window(number);
  if (!w || index >= w->tabs.size()) return;
  w->activeTab = index;
  // The window's title follows the active tab.
  w->title = w->tabs[index].title;
}

void SimDesktop::closeTab(std::int64_t number, std::size_t index) {
  noteChanged();
  SimWindow* w = window(number);
  if (!w || index >= w->tabs.size()) return;
  w->tabs.erase(w->tabs.begin() + static_cast<std::ptrdiff_t>(index));
  if (w->tabs.empty()) {
    // Removing the last tab closes the window.
    closeWindow(number);
    return;
  }
  std::size_t active = w->activeTab;
  // The active tab keeps pointing at the same tab where it can. Example: five tabs, active 3:
  // closing 1 makes it 2; closing 3 itself keeps index 3, the next tab; closing the last active
  // tab clamps to the new last.
  if (index < active) --active;
  activateTab(number, std::min(active, w->tabs.size() - 1));
}

std::optional<std::size_t> SimDesktop::moveTab(std::int64_t from, std::size_t index, std::int64_t to,
                                               std::size_t toIndex) {
  noteChanged();
  SimWindow* source = window(from);
  SimWindow* destination = window(to);
  // Tabs move only between windows of the same owner.
  if (!source || !destination || index >= source->tabs.size() || destination->owner != source->owner)
    return std::nullopt;
  const SimTab moved = source->tabs[index];
  closeTab(from, index);  // a window left without tabs closes
  // Looked up again, as closing the tab may have closed a window.
  destination = window(to);
  if (!destination) return std::nullopt;
  // toIndex counts places after the removal and is clamped to the end. Example: a, b, c moving
  // index 0 to 2 in the same window gives b, c, a.
  const std::size_t at = std::min(toIndex, destination->tabs.size());
  destination->tabs.insert(destination->tabs.begin() + static_cast<std::ptrdiff_t>(at), moved);
  // The tab that was active stays active. Example: three tabs, active 1, one inserted at 0 makes
  // it 2.
  if (destination->tabs.size() > 1 && destination->activeTab >= at) ++destination->activeTab;
  activateTab(to, std::min(destination->activeTab, destination->tabs.size() - 1));
  return at;
}

bool SimDesktop::isOnScreen(const SimWindow& w) const {
  const SimApp* owner = app(w.owner);
  if (!owner || owner->terminated || owner->hidden || w.minimized) return false;
  // A window with no Spaces shows on all of them.
  if (w.spaces.empty()) return true;
  return std::any_of(displays_.begin(), displays_.end(), [&](const SimDisplay& d) {
    return std::find(w.spaces.begin(), w.spaces.end(), d.currentSpace) != w.spaces.end();
  });
}

void SimDesktop::switchToSpaceOf(Pid pid) {
  // The application's front window is the one it comes forward with: on another Space (it was
  // raised there, or the others are minimized), the system goes to that Space.
  const SimWindow* front = nullptr;
  for (auto number : windowsOf(pid)) {
    const SimWindow* w = std::as_const(*this).window(number);
    if (!w || w->minimized || w->layer != 0) continue;
    front = w;
    break;
  }
  // Nothing to do without such a window, when it already shows, or when it is on all Spaces.
  if (!front || isOnScreen(*front) || front->spaces.empty()) return;
  // Switches the display that owns the window's first Space.
  for (std::size_t i = 0; i < displays_.size(); ++i)
    if (std::find(displays_[i].spaces.begin(), displays_[i].spaces.end(), front->spaces.front()) !=
        displays_[i].spaces.end()) {
      switchSpace(i, front->spaces.front());
      return;
    }
}

void SimDesktop::moveToSpace(std::size_t display, std::uint64_t space) {
  // After the switch, the front window on the normal layer whose centre lies on that display is
  // activated and raised.
  switchSpace(display, space);
  if (display >= displays_.size()) return;
  const Rect& frame = displays_[display].frame;
  for (auto number : stack_) {
    const SimWindow& w = windows_.at(number);
    if (w.layer != 0 || !isOnScreen(w) || !frame.contains({w.bounds.midX(), w.bounds.midY()})) continue;
    activate(w.owner);
    raiseWindow(number);
    return;
  }
}

void SimDesktop::switchSpace(std::size_t display, std::uint64_t space) {
  // Counted as everything changed even when the display index is out of range.
  noteEverythingChanged();
  if (display >= displays_.size()) return;
  SimDisplay& d = displays_[display];
  // A Space a display has not seen is added to it.
  if (std::find(d.spaces.begin(), d.spaces.end(), space) == d.spaces.end()) d.spaces.push_back(space);
  d.currentSpace = space;
}

void SimDesktop::addDisplay(SimDisplay display) {
  noteEverythingChanged();
  displays_.push_back(std::move(display));
  screens_->displaysChanged();
}

namespace {

bool onAnyDisplay(const std::vector<SimDisplay>& displays, Point point) {
  return std::any_of(displays.begin(), displays.end(),
                     [&](const SimDisplay& d) { return d.frame.contains(point); });
}

// Where a frame of the display that went away lands on the main display: at the same place from
// its top left, then moved in as far as needed to lie inside the main display's visible area
// (its top left wins where it is larger).
Rect movedOnto(const Rect& frame, const Rect& from, const Rect& area) {
  Rect moved = frame;
  moved.x = area.x + (frame.x - from.x);
  moved.y = area.y + (frame.y - from.y);
  // Example: a gone display at x 1440 and a window at x 1600 and 800 wide land at 160 on a main
  // area at 0 and 1440 wide; the cap 1440 − 800 = 640 is not reached. A frame wider than the area
  // lands at its left edge.
  moved.x = std::max(std::min(moved.x, area.maxX() - moved.width), area.x);
  moved.y = std::max(std::min(moved.y, area.maxY() - moved.height), area.y);
  return moved;
}

}  // namespace

bool SimDesktop::removeDisplay(std::uint32_t id) {
  const auto found =
      std::find_if(displays_.begin(), displays_.end(), [id](const SimDisplay& d) { return d.id == id; });
  // The first display is the main one and is never removed; an unknown id returns false too.
  if (found == displays_.end() || found == displays_.begin()) return false;
  noteEverythingChanged();
  const SimDisplay gone = *found;
  const std::size_t index = static_cast<std::size_t>(found - displays_.begin());
  displays_.erase(found);
  const SimDisplay& main = displays_.front();
  const std::vector<platform::ScreenInfo> screens = screens_->screens();
  const Rect area = screens.front().visibleFrame;
  // Only frames whose centre was on the gone display and is on no display left are moved.
  auto leftBehind = [&](const Rect& frame) {
    const Point middle{frame.midX(), frame.midY()};
    return gone.frame.contains(middle) && !onAnyDisplay(displays_, middle);
  };
  for (auto& [number, w] : windows_) {
    if (leftBehind(w.bounds)) w.bounds = movedOnto(w.bounds, gone.frame, area);
    if (w.unzoomedBounds && leftBehind(*w.unzoomedBounds))
      w.unzoomedBounds = movedOnto(*w.unzoomedBounds, gone.frame, area);
    // The Spaces of the display that went away are gone with it: their windows join the main
    // display's current Space.
    const auto before = w.spaces.size();
    std::erase_if(w.spaces, [&](std::uint64_t space) {
      return std::find(gone.spaces.begin(), gone.spaces.end(), space) != gone.spaces.end();
    });
    // A window whose Spaces were all on the gone display joins the main display's current Space; a
    // window on all Spaces (none listed) stays so.
    if (w.spaces.size() != before && w.spaces.empty()) w.spaces.push_back(main.currentSpace);
  }
  // Example: with displays 0, 1 and 2 and display 1 removed, a Dock on 1 goes to 0 and a Dock on 2
  // goes to 1.
  if (dock_ && dock_->display >= index) dock_->display = dock_->display == index ? 0 : dock_->display - 1;
  if (!onAnyDisplay(displays_, pointer_))
    movePointer(movedOnto({pointer_.x, pointer_.y, 1, 1}, gone.frame, main.frame).origin());
  screens_->displaysChanged();
  return true;
}

void SimDesktop::setDisplays(std::vector<SimDisplay> displays) {
  // Replaces all displays at once; windows, Spaces and the Dock are left as they are.
  noteEverythingChanged();
  displays_ = std::move(displays);
  screens_->displaysChanged();
}

// Kept by count and by bytes, the stills of closed windows first, then those used longest ago: on
// a desktop of a thousand windows the stills of the windows a person moves between stay, not
// the pictures of every window ever shown.
void SimDesktop::keepStill(std::int64_t number, Still still, const RGBAImage& picture) const {
  still.picture = picture;
  const std::size_t bytes = still.bytes();
  // A still larger than the whole budget is never kept.
  if (bytes > kKeptStillBytes) return;
  // Only when over a limit are the stills of windows that no longer exist dropped first.
  if (stills_.size() >= kKeptStills || stillBytes_ + bytes > kKeptStillBytes)
    std::erase_if(stills_, [this](const auto& kept) {
      if (window(kept.first)) return false;
      stillBytes_ -= kept.second.bytes();
      return true;
    });
  // Then the least recently used go one by one until the new still fits, so at most kKeptStills
  // remain.
  while (!stills_.empty() && (stills_.size() >= kKeptStills || stillBytes_ + bytes > kKeptStillBytes)) {
    auto oldest = std::min_element(stills_.begin(), stills_.end(), [](const auto& a, const auto& b) {
      return a.second.usedAt < b.second.usedAt;
    });
    stillBytes_ -= oldest->second.bytes();
    stills_.erase(oldest);
  }
  stillBytes_ += bytes;
  stills_[number] = std::move(still);
}

std::optional<RGBAImage> SimDesktop::renderWindow(std::int64_t number, int width, int height) const {
  const SimWindow* w = window(number);
  if (!w || width < 1 || height < 1) return std::nullopt;
  // Windows with transparent content, or when no painter is set, get the plain picture below and
  // are never cached.
  if (windowPainter && !w->transparentContent) {
    const SimApp* owner = app(w->owner);
    const Still now{width,
                    height,
                    w->lookChangedAt,
                    owner ? owner->changedAt : 0,
                    !w->settingsPane.empty() && SimSystemSettings::isOn(*this, w->settingsPane),
                    {},
                    ++stillUses_};
    if (auto kept = stills_.find(number); kept != stills_.end()) {
      Still& still = kept->second;
      // A kept picture is reused only when the size, the window's look, its owner's stamp and the
      // settings switch all match; otherwise it is dropped and painted again.
      if (still.width == now.width && still.height == now.height &&
          still.windowLookChangedAt == now.windowLookChangedAt && still.appChangedAt == now.appChangedAt &&
          still.switchOn == now.switchOn) {
        still.usedAt = now.usedAt;
        return still.picture;
      }
      stillBytes_ -= still.bytes();
      stills_.erase(kept);
    }
    const double perPoint = w->bounds.width > 0 ? width / w->bounds.width : 1.0;
    auto picture =
        windowPainter(number, width, height, static_cast<int>(std::lround(w->captureMargin * perPoint)));
    // A painter that gives no picture leaves nothing kept.
    if (!picture) return picture;
    keepStill(number, now, *picture);
    return picture;
  }
  // A stable colour per window, so tests and screenshots can tell pictures apart.
  const auto hash = static_cast<std::uint32_t>(number * 2654435761u);
  // Each channel stays between 64 and 191, never black or white.
  const RGBAPixel colour{static_cast<std::uint8_t>(64 + (hash & 0x7F)),
                         static_cast<std::uint8_t>(64 + ((hash >> 8) & 0x7F)),
                         static_cast<std::uint8_t>(64 + ((hash >> 16) & 0x7F)), 255};
  // All zeros are transparent pixels; the margin, and the whole picture when content is
  // transparent, stay so.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
  if (!w->transparentContent) {
    const double perPoint = w->bounds.width > 0 ? width / w->bounds.width : 1.0;
    const int margin = static_cast<int>(std::lround(w->captureMargin * perPoint));
    for (int y = margin; y < height - margin; ++y)
      for (int x = margin; x < width - margin; ++x) {
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
      }
  }
  return RGBAImage::fromPremultiplied(width, height, std::move(pixels));
}

std::vector<std::string> SimDesktop::activeActivities() const {
  return *activities_;
}

SimDock& SimDesktop::dock() {
  // The Dock is made on first use; movePointer and removeDisplay test dock_ directly, so they skip
  // it until then.
  if (!dock_) dock_ = std::make_unique<SimDock>(*this);
  return *dock_;
}

SimAccessibilityDisplay& SimDesktop::accessibilityDisplay() {
  if (!accessibilityDisplay_) accessibilityDisplay_ = std::make_unique<SimAccessibilityDisplay>();
  return *accessibilityDisplay_;
}

}  // namespace velvix::sim
