/*
 * Answers and requests the three privacy permissions through the platform's privacy service, and
 * opens the System Settings pane once a prompt has already been shown. Per-browser Automation
 * statuses are cached. Asynchronous queries fill that cache: their results are posted to the main
 * loop and handed to queued waiters. Asking for Automation may first launch the browser and poll
 * until it has finished launching. A relaunch either arranges an in-place restart or spawns a
 * shell that waits for this process to end; the application then terminates.
 */
#include "Support/PermissionsService.hpp"

#include "Platform/Application.hpp"
#include "Platform/Launcher.hpp"
#include "Platform/Privacy.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Workspace.hpp"
#include "Support/ProcessLog.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

using platform::Privacy;

PermissionsService::PermissionsService(platform::Privacy& privacy, platform::UserDefaults& defaults,
                                       platform::Application& application, platform::Workspace& workspace,
                                       RunningApps& runningApps, platform::Launcher& launcher,
                                       platform::MainLoop& loop)
    : privacy_(privacy),
      defaults_(defaults),
      application_(application),
      workspace_(workspace),
      runningApps_(runningApps),
      launcher_(launcher),
      loop_(loop) {}

// The stem of the defaults key that remembers a shown prompt, as in "prompted_accessibility"; a
// value outside the three cases gives an empty string.
std::string PermissionsService::id(Permission permission) {
  switch (permission) {
    case Permission::accessibility:
      return "accessibility";
    case Permission::inputMonitoring:
      return "inputMonitoring";
    case Permission::screenRecording:
      return "screenRecording";
  }
  return {};
}

// The pane name that openSystemSettings appends to kPanePrefix; a value outside the three cases
// gives an empty name.
std::string PermissionsService::pane(Permission permission) {
  switch (permission) {
    case Permission::accessibility:
      return "Privacy_Accessibility";
    case Permission::inputMonitoring:
      return "Privacy_ListenEvent";
    case Permission::screenRecording:
      return "Privacy_ScreenCapture";
  }
  return {};
}

// Only checks: accessibilityTrusted(false) is the form that does not prompt, while request passes
// true to prompt.
bool PermissionsService::isGranted(Permission permission) const {
  Privacy& privacy = privacy_;
  switch (permission) {
    case Permission::accessibility:
      return privacy.accessibilityTrusted(false);
    case Permission::inputMonitoring:
      return privacy.listenEventPreflight();
    case Permission::screenRecording:
      return privacy.screenCapturePreflight();
  }
  return false;
}

// The system shows its prompt only once per permission; after that the only way to grant it is
// the pane in System Settings. So: the prompt the first time, the pane ever after.
void PermissionsService::request(Permission permission) {
  const std::string key = "prompted_" + id(permission);
  if (!isGranted(permission)) {
    // Input Monitoring's earlier prompt is read from the system's own answer (undetermined means
    // never asked); the other two rely on the flag stored under key. A granted permission skips
    // this test and goes on to the per-run check.
    const bool neverPrompted = permission == Permission::inputMonitoring
                                   ? privacy_.listenEventAccess() == platform::ListenEventAccess::undetermined
                                   : !defaults_.boolean(key);
    if (!neverPrompted) {
      openSystemSettings(pane(permission));
      return;
    }
  }
  // Per-run guard: an Input Monitoring prompt the user has not answered yet leaves the access
  // undetermined, so a second request in this run opens the pane instead of prompting again.
  if (alreadyRequested_.contains(permission)) {
    openSystemSettings(pane(permission));
    return;
  }
  alreadyRequested_.insert(permission);
  // The flag is stored before prompting, so any later request for Accessibility or Screen
  // Recording opens the pane, even after a restart.
  defaults_.set(key, true);
  switch (permission) {
    case Permission::accessibility:
      privacy_.accessibilityTrusted(true);
      break;
    case Permission::inputMonitoring:
      privacy_.requestListenEvent();
      break;
    case Permission::screenRecording:
      privacy_.requestScreenCapture();
      break;
  }
  application_.deactivate();  // let the system's prompt have the focus
}

void PermissionsService::openSystemSettings(const std::string& paneName) {
  workspace_.openURL(kPanePrefix + paneName);
}

bool PermissionsService::isRunning(Browser browser) const {
  return runningApps_.first(std::string(browsers::bundleID(browser))).has_value();
}

std::int32_t PermissionsService::automationStatus(Browser browser) {
  // A browser that is not running gets kAutomationNotRunning without touching the cache or
  // starting a query.
  if (!isRunning(browser)) return Privacy::kAutomationNotRunning;
  auto it = automationCache_.find(browser);
  // A missing entry, or one taken more than 60 s of uptime ago, starts a background query whose
  // result arrives later through the main loop.
  if (it == automationCache_.end() || loop_.uptime() - it->second.at > kAutomationStaleAfter)
    refreshAutomationStatus(browser);
  it = automationCache_.find(browser);  // a stale entry is still the best answer we have
  // On a first call no entry exists yet, so the answer stays kAutomationNotRunning until the query
  // completes.
  return it != automationCache_.end() ? it->second.status : Privacy::kAutomationNotRunning;
}

std::optional<PermissionsService::AutomationEntry> PermissionsService::automationCacheEntry(
    Browser browser) const {
  auto it = automationCache_.find(browser);
  if (it == automationCache_.end()) return std::nullopt;
  return it->second;
}

void PermissionsService::refreshAutomationStatus(Browser browser,
                                                 std::function<void(std::int32_t)> completion) {
  // The waiter is queued before the in-flight test, so a call made during a running query still
  // receives that query's result.
  if (completion) automationWaiters_[browser].push_back(std::move(completion));
  if (automationChecking_.contains(browser)) return;  // the check in flight serves this waiter too
  startCheck(browser);
}

void PermissionsService::startCheck(Browser browser) {
  automationChecking_.insert(browser);
  // The answer may come on any thread, so it is posted to the main loop; the watch drops it when
  // this service is gone by then.
  privacy_.queryAutomation(std::string(browsers::bundleID(browser)), false,
                           [this, browser, watch = alive_.watch(), loop = &loop_](std::int32_t status) {
                             loop->post([this, browser, status, watch] {
                               if (watch.expired()) return;
                               // The in-flight mark is cleared and the waiters are moved out
                               // before they run, so a waiter that refreshes again starts a new
                               // query with a fresh list.
                               automationChecking_.erase(browser);
                               automationCache_[browser] = {status, loop_.uptime()};
                               auto waiters = std::move(automationWaiters_[browser]);
                               automationWaiters_.erase(browser);
                               for (auto& waiter : waiters) waiter(status);
                             });
                           });
}

void PermissionsService::invalidateAutomationCache() {
  // Drops every entry, including those of browsers no longer running, and starts a query for each
  // running browser not already being checked.
  automationCache_.clear();
  for (Browser b : browsers::all())
    if (isRunning(b) && !automationChecking_.contains(b)) startCheck(b);
}

void PermissionsService::sendAutomationProbe(Browser browser) {
  // The prompting query (true); its status is ignored, and once it answers every running browser
  // is checked again.
  privacy_.queryAutomation(std::string(browsers::bundleID(browser)), true,
                           [this, watch = alive_.watch(), loop = &loop_](std::int32_t) {
                             loop->post([this, watch] {
                               if (!watch.expired()) invalidateAutomationCache();
                             });
                           });
}

void PermissionsService::requestAutomation(Browser browser) {
  if (isRunning(browser)) {
    sendAutomationProbe(browser);
    return;
  }
  // Only the first path the workspace lists for the bundle identifier is launched.
  auto paths = workspace_.applicationPaths(std::string(browsers::bundleID(browser)));
  if (paths.empty()) return;  // not installed
  workspace_.openApplication(
      paths.front(), true,
      [this, browser, watch = alive_.watch()](std::optional<platform::RunningApplication> app) {
        // A failed launch, or a service gone meanwhile, ends the request without a probe.
        if (watch.expired() || !app) return;
        // Waits up to 10 s of uptime for an instance that has finished launching; on timeout
        // nothing is asked.
        waitUntilRunning(browser, loop_.uptime() + kLaunchWaitDeadline, [this, browser](bool launched) {
          if (launched) sendAutomationProbe(browser);
        });
      });
}

// Polls every 0.3 s until an instance of the browser reports that it finished launching, or the
// deadline passes. Runs on the main loop's timers rather than a sleeping thread.
void PermissionsService::waitUntilRunning(Browser browser, double deadline,
                                          std::function<void(bool)> completion) {
  const std::string bundleID(browsers::bundleID(browser));
  auto check = [this, bundleID, deadline, completion = std::move(completion)]() -> bool {
    for (const auto& app : workspace_.runningApplications(bundleID))
      if (app.isFinishedLaunching) {
        completion(true);
        return true;
      }
    if (loop_.uptime() >= deadline) {
      completion(false);
      return true;
    }
    return false;
  };
  // An instance that has already finished launching, or a deadline already passed, completes at
  // once without a timer.
  if (check()) return;
  // Each wait has its own key, so several can run at once; the entry is erased in the same tick
  // that check calls the completion, so the completion runs once.
  const int id = nextLaunchWait_++;
  launchWaits_[id] = loop_.every(kLaunchPollInterval, [this, check, id]() mutable {
    if (check()) launchWaits_.erase(id);
  });
}

void PermissionsService::relaunchApp() {
  // When either route fails, the error is logged and the application keeps running with
  // relaunching_ unset.
  if (launcher_.canRestartInPlace()) {
    // This process starts the program again itself once it has quit: whoever started it (a
    // terminal) keeps it as its own.
    if (auto error = launcher_.restartInPlaceOnceQuit()) {
      processLog("Relaunch failed: " + *error);
      return;
    }
  } else if (!spawnRelaunchShell()) {
    return;
  }
  // Set before terminate, so isRelaunching already answers true while the quit runs.
  relaunching_ = true;
  application_.terminate();
}

bool PermissionsService::spawnRelaunchShell() {
  const platform::Workspace& workspace = workspace_;
  auto self = workspace.application(workspace.ownPid());
  // Without a bundle path the shell receives an empty $1.
  const std::string bundlePath = self && self->bundlePath ? *self->bundlePath : std::string();
  // The path travels as the shell's positional argument "$1", never inside the script text, so
  // quotes, dollars, back-quotes and backslashes in it are only ever data.
  const std::string script = "while /bin/kill -0 " + std::to_string(workspace.ownPid()) +
                             " 2>/dev/null; do /bin/sleep 0.2; done\n" + launcher_.openApplicationCommand() +
                             " \"$1\"";
  // With -c, the argument after the script becomes $0 ("sh") and bundlePath becomes $1. For
  // process 4321 the script runs "kill -0 4321" every 0.2 s and runs the open command once that
  // process is gone.
  if (auto error = launcher_.spawn("/bin/sh", {"-c", script, "sh", bundlePath})) {
    processLog("Relaunch failed to spawn: " + *error);
    return false;
  }
  return true;
}

}  // namespace velvix
