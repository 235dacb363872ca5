/*
 * Answers the permission questions from the desktop's privacy state. Every request appends a tag
 * to `prompts` for tests to inspect, and a request for a permission not yet given posts the
 * opening of its System Settings pane. Automation queries answer through a completion delivered
 * after the desktop's automation latency.
 */
#include "Platform/Simulated/SimPrivacy.hpp"

#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimSystemSettings.hpp"

namespace velvix::sim {

using platform::ListenEventAccess;

namespace {

// A permission's prompt leads the person to its pane ("Open System Settings"), which comes up
// once the asking application has stepped aside.
void promptLeadsToPane(SimDesktop& desktop, const char* pane) {
  // Posting makes the pane open on a later loop turn, after the caller returns. The lambda keeps
  // the desktop by reference and the pane name as a pointer to a literal.
  desktop.loop().post([&desktop, pane] { SimSystemSettings::open(desktop, pane); });
}

}  // namespace

bool SimPrivacy::accessibilityTrusted(bool prompt) {
  // Prompting never grants trust: the result is the current flag either way, and an already
  // trusted process records no prompt.
  if (prompt && !desktop_.accessibilityTrusted) {
    desktop_.privacy.prompts.push_back("accessibility");
    promptLeadsToPane(desktop_, "Privacy_Accessibility");
  }
  return desktop_.accessibilityTrusted;
}

bool SimPrivacy::listenEventPreflight() const {
  return desktop_.privacy.listenEvent == ListenEventAccess::granted;
}

ListenEventAccess SimPrivacy::listenEventAccess() const {
  return desktop_.privacy.listenEvent;
}

void SimPrivacy::requestListenEvent() {
  // Every request is recorded, even when access is already granted.
  desktop_.privacy.prompts.push_back("listenEvent");
  // The system asks once; after the prompt the user's answer is on record (here: not yet given).
  if (desktop_.privacy.listenEvent == ListenEventAccess::undetermined) {
    // Only the first request from undetermined moves the state to denied and reports a kept-state
    // change. Later requests leave a recorded answer as it is.
    desktop_.privacy.listenEvent = ListenEventAccess::denied;
    desktop_.noteKeptStateChanged();
  }
  if (desktop_.privacy.listenEvent != ListenEventAccess::granted)
    promptLeadsToPane(desktop_, "Privacy_ListenEvent");
}

bool SimPrivacy::screenCapturePreflight() const {
  return desktop_.privacy.screenCapture;
}

void SimPrivacy::requestScreenCapture() {
  desktop_.privacy.prompts.push_back("screenCapture");
  // Requesting never changes the screen-capture flag.
  if (!desktop_.privacy.screenCapture) promptLeadsToPane(desktop_, "Privacy_ScreenCapture");
}

void SimPrivacy::queryAutomation(const std::string& bundleID, bool askUser,
                                 std::function<void(std::int32_t)> completion) {
  SimPrivacyState& state = desktop_.privacy;
  ++state.automationQueries;
  bool running = false;
  // The target counts as running if any desktop application has that bundle ID.
  for (const SimApp* app : desktop_.apps())
    if (app->bundleID == bundleID) running = true;
  std::int32_t status = platform::Privacy::kAutomationNotRunning;
  if (running) {
    auto it = state.automation.find(bundleID);
    // A recorded answer wins; otherwise consent would be required. A prompt is logged only when
    // asking is allowed and no answer is recorded. A target that is not running gives
    // kAutomationNotRunning and no prompt.
    status = it != state.automation.end() ? it->second : platform::Privacy::kAutomationWouldRequireConsent;
    if (askUser && it == state.automation.end()) state.prompts.push_back("automation:" + bundleID);
  }
  // The status is fixed now, so changes made during the latency are not seen by this completion.
  desktop_.loop().postAfter(state.automationLatency,
                            [completion = std::move(completion), status] { completion(status); });
}

}  // namespace velvix::sim
