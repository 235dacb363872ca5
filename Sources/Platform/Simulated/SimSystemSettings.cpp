/*
 * Models the privacy settings window. open turns an address or pane name into the settings
 * application's single window, launching the application if needed, and records the pane on that
 * window. click then flips the permission when a point falls inside that pane's switch. title,
 * explanation and isOn map the three known pane names to text and current state, while rowFrame
 * and switchFrame give the geometry that click tests against.
 */
#include "Platform/Simulated/SimSystemSettings.hpp"

#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {

namespace {

constexpr const char* kAccessibility = "Privacy_Accessibility";
constexpr const char* kInputMonitoring = "Privacy_ListenEvent";
constexpr const char* kScreenRecording = "Privacy_ScreenCapture";
constexpr double kTitleBar = 28;

// Takes what follows the first '?', so "a?Privacy_ListenEvent" yields "Privacy_ListenEvent"; text
// without a '?' is taken whole as a pane.
std::string paneOf(const std::string& addressOrPane) {
  const auto query = addressOrPane.find('?');
  return query == std::string::npos ? addressOrPane : addressOrPane.substr(query + 1);
}

}  // namespace

// Empty for any other pane, which open treats as a refusal.
std::optional<std::string> SimSystemSettings::title(const std::string& pane) {
  if (pane == kAccessibility) return "Accessibility";
  if (pane == kInputMonitoring) return "Input Monitoring";
  if (pane == kScreenRecording) return "Screen & System Audio Recording";
  return std::nullopt;
}

std::string SimSystemSettings::explanation(const std::string& pane) {
  if (pane == kAccessibility) return "Allow the applications below to control your computer.";
  if (pane == kInputMonitoring)
    return "Allow the applications below to monitor input from your keyboard even while using other "
           "applications.";
  // Any pane other than the first two gets the screen-recording text.
  return "Allow the applications below to record the contents of your screen.";
}

bool SimSystemSettings::isOn(const SimDesktop& desktop, const std::string& pane) {
  if (pane == kAccessibility) return desktop.accessibilityTrusted;
  if (pane == kInputMonitoring) return desktop.privacy.listenEvent == platform::ListenEventAccess::granted;
  if (pane == kScreenRecording) return desktop.privacy.screenCapture;
  return false;
}

// Placed below the title bar: a window at (100, 50) that is 640 wide gives a row at (124, 182)
// measuring 592 by 40.
Rect SimSystemSettings::rowFrame(const Rect& window) {
  return {window.x + 24, window.y + kTitleBar + 104, window.width - 48, 40};
}

Rect SimSystemSettings::switchFrame(const Rect& window) {
  const Rect row = rowFrame(window);
  // In the same example the switch sits at (664, 192), 40 by 20, ending 12 points inside the row's
  // right edge.
  return {row.x + row.width - 52, row.y + 10, 40, 20};
}

bool SimSystemSettings::open(SimDesktop& desktop, const std::string& addressOrPane) {
  const std::string pane = paneOf(addressOrPane);
  const auto heading = title(pane);
  if (!heading) return false;
  std::optional<platform::Pid> pid;
  for (const SimApp* app : desktop.apps())
    if (app->bundleID == kBundleID && !app->terminated) pid = app->pid;
  if (!pid) pid = desktop.launch({.bundleID = kBundleID, .name = kName});
  // One window, showing the pane asked for last, in the middle of the main display.
  std::int64_t number = 0;
  // Reuses the last window the process has. Only when it has none is a 640 by 420 window made,
  // centred on the first display: for example at (400, 240) on a 1440 by 900 screen at the origin.
  for (auto existing : desktop.windowsOf(*pid)) number = existing;
  if (number == 0) {
    const Rect screen = std::as_const(desktop).displays().front().frame;
    const double width = 640, height = 420;
    number = desktop.addWindow(*pid, {.title = *heading,
                                      .bounds = {screen.x + (screen.width - width) / 2,
                                                 screen.y + (screen.height - height) / 2, width, height}});
  }
  SimWindow* w = desktop.window(number);
  w->title = *heading;
  w->settingsPane = pane;
  if (w->minimized) desktop.setMinimized(number, false);
  desktop.activate(*pid);
  desktop.raiseWindow(number);
  return true;
}

bool SimSystemSettings::click(SimDesktop& desktop, const SimWindow& window, Point point) {
  // Only a window showing a pane reacts, and only inside its switch; any other click is left to
  // the caller.
  if (window.settingsPane.empty() || !switchFrame(window.bounds).contains(point)) return false;
  const std::string& pane = window.settingsPane;
  // The new value is the opposite of the current one. The three checks below are exclusive, so
  // exactly one permission changes.
  const bool on = !isOn(desktop, pane);
  if (pane == kAccessibility) desktop.accessibilityTrusted = on;
  if (pane == kInputMonitoring)
    desktop.privacy.listenEvent =
        on ? platform::ListenEventAccess::granted : platform::ListenEventAccess::denied;
  if (pane == kScreenRecording) desktop.privacy.screenCapture = on;
  desktop.noteChanged();  // the switch shows it
  desktop.noteKeptStateChanged();
  return true;
}

}  // namespace velvix::sim
