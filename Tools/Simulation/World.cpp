/*
 * Answers read-only questions about a simulated desktop, listing what a step can act on: windows
 * on screen, other applications and their windows, tabbed windows, Chromium-family browsers and
 * installed application paths. The application queries all go through isOther, and the window and
 * browser queries build on otherApps, so each sees the same filtered set. Window lists keep only
 * layer 0. setPermission is the one writer: it flips one of four permissions and then notes the
 * change on the desktop.
 */
#include "Simulation/World.hpp"

#include <algorithm>

#include "Platform/Privacy.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Support/Browser.hpp"

namespace velvix::simulation {

namespace {
// An app counts as other only while it is running, is not this process, has the Regular activation
// policy and has a bundle ID that is not the Dock's.
bool isOther(const sim::SimDesktop& desktop, const sim::SimApp& app) {
  return !app.terminated && app.pid != desktop.selfPid() &&
         app.activationPolicy == platform::ActivationPolicy::Regular && app.bundleID &&
         *app.bundleID != sim::SimDock::kBundleID;
}
}  // namespace

std::vector<std::int64_t> World::windowsOnScreen(const sim::SimDesktop& desktop) {
  std::vector<std::int64_t> shown;
  for (auto number : desktop.stackingOrder()) {
    const sim::SimWindow* w = desktop.window(number);
    if (w && w->layer == 0 && desktop.isOnScreen(*w)) shown.push_back(number);
  }
  // The stacking order is front to back; a person sees the back first.
  std::reverse(shown.begin(), shown.end());
  return shown;
}

std::vector<platform::Pid> World::otherApps(const sim::SimDesktop& desktop) {
  std::vector<platform::Pid> pids;
  for (const sim::SimApp* app : desktop.apps())
    if (isOther(desktop, *app)) pids.push_back(app->pid);
  return pids;
}

std::vector<std::int64_t> World::otherWindows(const sim::SimDesktop& desktop) {
  std::vector<std::int64_t> numbers;
  for (platform::Pid pid : otherApps(desktop))
    for (auto number : desktop.windowsOf(pid))
      if (const sim::SimWindow* w = desktop.window(number); w && w->layer == 0) numbers.push_back(number);
  // Ascending window numbers, whatever order the applications came in.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::vector<std::int64_t> World::tabbedWindows(const sim::SimDesktop& desktop) {
  std::vector<std::int64_t> numbers;
  for (auto number : otherWindows(desktop))
    if (!desktop.window(number)->tabs.empty()) numbers.push_back(number);
  return numbers;
}

std::vector<platform::Pid> World::browsers(const sim::SimDesktop& desktop) {
  std::vector<platform::Pid> pids;
  for (platform::Pid pid : otherApps(desktop))
    if (auto browser = browsers::fromBundleID(*desktop.app(pid)->bundleID);
        browser && browsers::isChromiumFamily(*browser))
      pids.push_back(pid);
  return pids;
}

std::vector<std::string> World::installedApps(const sim::SimDesktop& desktop) {
  std::vector<std::string> paths;
  for (const auto& app : desktop.installed())
    if (app.bundleID != sim::SimDock::kBundleID) paths.push_back(app.path);
  return paths;
}

// Which 0 is Accessibility, 1 is event listening and 2 is screen capture; any other value, such as
// 5, sets Chrome's automation permission.
void World::setPermission(sim::SimDesktop& desktop, std::size_t which, bool granted) {
  switch (which) {
    case 0:
      desktop.accessibilityTrusted = granted;
      break;
    case 1:
      desktop.privacy.listenEvent =
          granted ? platform::ListenEventAccess::granted : platform::ListenEventAccess::denied;
      break;
    case 2:
      desktop.privacy.screenCapture = granted;
      break;
    default:
      desktop.privacy.automation["com.google.Chrome"] =
          granted ? platform::Privacy::kAutomationGranted : platform::Privacy::kAutomationDenied;
      break;
  }
  // Runs after every case, so each change is noted.
  desktop.noteChanged();
}

}  // namespace velvix::simulation
