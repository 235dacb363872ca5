/*
 * Keeps, by bundle id, the folder each browser application loaded, and, for each running browser
 * pid, a Running record with its retry timer, connection state and back-off wait. load and
 * browserStarted create that record through run and start attempts. attempt calls the connect hook
 * and, on failure, tryLater schedules another attempt, doubling the wait up to kLongestRetry.
 * connectionEnded resets the wait to kFirstRetry when the connection lasted at least
 * kLastingConnection, then schedules a retry the same way.
 */
#include "Platform/Simulated/SimBrowserExtensions.hpp"

#include <algorithm>

#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {

void SimBrowserExtensions::load(platform::Pid browser, const std::string& folder) {
  const SimApp* app = std::as_const(desktop_).app(browser);
  // The folder is keyed by bundle id, so a browser without one cannot load.
  if (!app || app->terminated || !app->bundleID) return;
  loaded_[*app->bundleID] = folder;
  desktop_.noteKeptStateChanged();
  running_.erase(browser);
  run(browser);
  // Unlike browserStarted, which defers to a zero-delay timer, a load tries to connect right away.
  attempt(browser);  // a load starts the extension at once, in front of the person
}

void SimBrowserExtensions::browserStarted(platform::Pid browser) {
  const SimApp* app = std::as_const(desktop_).app(browser);
  // A browser that already runs its extension keeps its record and timer.
  if (!app || !app->bundleID || !loaded_.contains(*app->bundleID) || running_.contains(browser)) return;
  // The extension starts with its browser, once the loop turns.
  run(browser).retry = desktop_.loop().after(
      0, [this, browser] { attempt(browser); }, platform::TimerMode::Common);
}

void SimBrowserExtensions::runInRunningBrowsers() {
  for (const auto& [bundleID, folder] : loaded_)
    for (const SimApp* app : desktop_.apps(bundleID)) browserStarted(app->pid);
}

SimBrowserExtensions::Running& SimBrowserExtensions::run(platform::Pid browser) {
  // Assigning a fresh Running restarts the wait at kFirstRetry and clears the connection state.
  return running_[browser] = Running{};
}

void SimBrowserExtensions::attempt(platform::Pid browser) {
  auto it = running_.find(browser);
  if (it == running_.end()) return;
  const SimApp* app = std::as_const(desktop_).app(browser);
  if (!app || app->terminated) {
    running_.erase(it);  // the browser quit: its extension with it
    return;
  }
  Running& running = it->second;
  // Invalidating first means a direct call, as from load, cancels any scheduled try.
  running.retry.invalidate();
  if (connect && connect(browser)) {
    running.connected = true;
    running.connectedAt = desktop_.loop().uptime();
    return;
  }
  tryLater(browser, running);
}

void SimBrowserExtensions::connectionEnded(platform::Pid browser) {
  auto it = running_.find(browser);
  if (it == running_.end() || !it->second.connected) return;  // a failed try already waits
  Running& running = it->second;
  running.connected = false;
  // For example, connected at 100 s and ended at 112 s: 12 ≥ 10, so the wait goes back to 2 s.
  // Ending at 105 s keeps the grown wait.
  if (desktop_.loop().uptime() - running.connectedAt >= kLastingConnection) running.wait = kFirstRetry;
  tryLater(browser, running);
}

void SimBrowserExtensions::tryLater(platform::Pid browser, Running& running) {
  const double wait = running.wait;
  // The current wait is used and the doubled one is stored, so successive failures wait 2, 4, 8,
  // 16, 32, 60, 60 … seconds.
  running.wait = std::min(running.wait * 2, kLongestRetry);
  running.retry = desktop_.loop().after(
      wait, [this, browser] { attempt(browser); }, platform::TimerMode::Common);
}

bool SimBrowserExtensions::isConnected(platform::Pid browser) const {
  auto it = running_.find(browser);
  return it != running_.end() && it->second.connected;
}

}  // namespace velvix::sim
