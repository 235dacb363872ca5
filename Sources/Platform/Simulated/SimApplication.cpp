/*
 * Implements the program's own application object by acting on the shared SimDesktop under the
 * desktop's selfPid. Activation, hiding, window creation, minimizing, raising and closing all
 * change the desktop's window state, and most window calls first check that the window belongs to
 * selfPid. Panels are remembered by title and made again once their window is gone. Alerts go to
 * the presentModal or present hooks; without them they are answered with alertAnswer or held until
 * answerAlert. noteKeyWindow, which the desktop calls after activation or stacking changes,
 * delivers key-window changes on the loop's next turn.
 */
#include "Platform/Simulated/SimApplication.hpp"

#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {

// The ignoringOtherApps flag is not used: the desktop is always asked to bring selfPid forward.
void SimApplication::activate(bool) {
  desktop_.activate(desktop_.selfPid());
}

void SimApplication::deactivate() {
  ++deactivations;
  desktop_.deactivate(desktop_.selfPid());
}

void SimApplication::terminate() {
  ++terminateRequests;
  if (onTerminate) onTerminate();
}

std::vector<platform::Application::OwnWindow> SimApplication::windows() const {
  std::vector<OwnWindow> result;
  for (auto number : desktop_.windowsOf(desktop_.selfPid())) {
    const SimWindow* w = std::as_const(desktop_).window(number);
    // The last two fields carry the window's minimized flag and its negation.
    result.push_back({number, w->minimized, !w->minimized});
  }
  return result;
}

std::optional<std::int64_t> SimApplication::panel(const std::string& title) const {
  auto it = panels_.find(title);
  // A remembered panel counts only while the desktop still has its window, so a closed panel
  // yields nullopt and orderFrontPanel makes a fresh one under the same title.
  if (it != panels_.end() && std::as_const(desktop_).window(it->second)) return it->second;
  return std::nullopt;
}

std::int64_t SimApplication::orderFrontPanel(const std::string& title, const std::string& message) {
  auto number = panel(title);
  // createWindow makes the panel minimized, with the frame {560, 300, 320, 200};
  // makeKeyAndOrderFront below is what puts it on screen.
  if (!number) number = panels_[title] = createWindow(title, {560, 300, 320, 200});
  if (SimWindow* w = desktop_.window(*number)) w->message = message;
  makeKeyAndOrderFront(*number);
  return *number;
}

void SimApplication::orderFrontStandardAboutPanel() {
  // This is the panel aboutPanel looks up by the same title; presentAbout runs only after its
  // window is in front.
  orderFrontPanel("About Velvix", aboutMessage);
  if (presentAbout) presentAbout();
}

void SimApplication::hide() {
  ++hides;
  // Its windows leave the screen until it is activated again, as a hidden application's do.
  if (SimApp* self = desktop_.app(desktop_.selfPid())) self->hidden = true;
  desktop_.deactivate(desktop_.selfPid());
  // The application of the front window left on the screen comes in front, as on the system.
  for (auto number : desktop_.stackingOrder())
    if (const SimWindow* w = std::as_const(desktop_).window(number);
        w && w->owner != desktop_.selfPid() && w->layer == 0 && desktop_.isOnScreen(*w)) {
      // Only layer-0 windows of other applications that are on screen qualify, and the first match
      // in stackingOrder wins; when none matches, no application is activated.
      desktop_.activate(w->owner);
      return;
    }
}

void SimApplication::deminiaturize(std::int64_t window) {
  desktop_.setMinimized(window, false);
}

void SimApplication::makeKeyAndOrderFront(std::int64_t window) {
  // Windows of other owners or unknown numbers are ignored without error.
  if (const SimWindow* w = std::as_const(desktop_).window(window); w && w->owner == desktop_.selfPid()) {
    desktop_.setMinimized(window, false);
    desktop_.raiseWindow(window);
  }
}

std::int64_t SimApplication::createWindow(const std::string& title, Rect frame) {
  // Every new window starts minimized; callers show it with makeKeyAndOrderFront or deminiaturize.
  auto number = desktop_.addWindow(desktop_.selfPid(), {.title = title, .bounds = frame, .minimized = true});
  return number;
}

void SimApplication::closeWindow(std::int64_t window) {
  if (const SimWindow* w = std::as_const(desktop_).window(window); w && w->owner == desktop_.selfPid())
    desktop_.closeWindow(window);
}

void SimApplication::miniaturize(std::int64_t window) {
  if (const SimWindow* w = std::as_const(desktop_).window(window); w && w->owner == desktop_.selfPid())
    desktop_.setMinimized(window, true);
}

std::optional<Rect> SimApplication::windowFrame(std::int64_t window) const {
  const SimWindow* w = std::as_const(desktop_).window(window);
  return w && w->owner == desktop_.selfPid() ? std::optional<Rect>(w->bounds) : std::nullopt;
}

void SimApplication::setWindowFrame(std::int64_t window, const Rect& frame) {
  if (SimWindow* w = desktop_.window(window); w && w->owner == desktop_.selfPid()) w->bounds = frame;
}

std::optional<std::string> SimApplication::windowTitle(std::int64_t window) const {
  const SimWindow* w = std::as_const(desktop_).window(window);
  // Unlike windowFrame, there is no owner check, so any desktop window's title is returned.
  return w ? w->title : std::nullopt;
}

void SimApplication::setBecameKeyHandler(std::int64_t window, std::function<void()> handler) {
  // Passing an empty handler removes the entry, so a window can stop listening.
  if (handler)
    becameKey_[window] = std::move(handler);
  else
    becameKey_.erase(window);
}

std::optional<std::int64_t> SimApplication::keyWindow() const {
  // The key window is the first non-minimized layer-0 window in windowsOf order, and exists only
  // while selfPid is nonzero and frontmost.
  if (desktop_.selfPid() == 0 || desktop_.frontmostPid() != desktop_.selfPid()) return std::nullopt;
  for (auto number : desktop_.windowsOf(desktop_.selfPid()))
    if (const SimWindow* w = std::as_const(desktop_).window(number); w && !w->minimized && w->layer == 0)
      return number;
  return std::nullopt;
}

void SimApplication::noteKeyWindow() {
  const auto key = keyWindow();
  // Only a change posts anything: repeated calls with the same key do nothing, and losing key just
  // records nullopt.
  if (key == lastKey_) return;
  lastKey_ = key;
  if (!key) return;
  // The task captures this, so the SimApplication must outlive the loop's pending tasks.
  desktop_.loop().post([this, number = *key] {
    // Only while it is still key, and only if someone listens.
    if (keyWindow() != number) return;
    if (auto it = becameKey_.find(number); it != becameKey_.end() && it->second) it->second();
  });
}

int SimApplication::runAlert(const std::string& message, const std::string& informativeText,
                             const std::vector<std::string>& buttons) {
  alertsShown.push_back(message);
  // Without presentModal the alert is answered at once with alertAnswer and never counts as open.
  if (!presentModal) return alertAnswer;
  // hasOpenAlert is true for as long as presentModal runs.
  ++openAlerts_;
  const int answer = presentModal({message, informativeText, buttons});
  --openAlerts_;
  return answer;
}

void SimApplication::showAlert(const std::string& message, const std::string& informativeText,
                               const std::vector<std::string>& buttons, std::function<void(int)> answer) {
  alertsShown.push_back(message);
  ++openAlerts_;
  // The wrapper lowers openAlerts_ exactly when an answer arrives, whether through present or
  // answerAlert.
  auto answered = [this, answer = std::move(answer)](int button) {
    --openAlerts_;
    if (answer) answer(button);
  };
  if (present) {
    present({message, informativeText, buttons}, std::move(answered));
    return;
  }
  // Only one pending answer is held; a second showAlert without present replaces it.
  openAlertAnswer_ = std::move(answered);
}

bool SimApplication::answerAlert(int button) {
  if (!openAlertAnswer_) return false;
  // The answer is moved out and cleared before posting, so a second answerAlert returns false, and
  // the answer runs on the loop's next turn rather than inside this call.
  auto answer = std::move(openAlertAnswer_);
  openAlertAnswer_ = nullptr;
  desktop_.loop().post([answer = std::move(answer), button] { answer(button); });
  return true;
}

bool SimApplication::isActive() const {
  return desktop_.frontmostPid() == desktop_.selfPid();
}

}  // namespace velvix::sim
