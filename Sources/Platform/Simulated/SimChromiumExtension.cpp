/*
 * Plays a Chromium extension's end of a newline-delimited JSON connection on socket fd for one
 * browser pid. It reports windows and tabs as "sync", "activated", "updated", "removed" and
 * "cmdresult" events, and carries out "activate", "close", "move" and "sync" commands on the
 * desktop. A timer firing every kPollInterval drives tick: it flushes queued output, reads
 * commands, then compares the browser's window listing and front active tab with the last ones
 * seen. Both directions are non-blocking, with buffers capped at kMaxPendingBytes. Overflow, a
 * closed peer or a hard socket error calls end.
 */
#include "Platform/Simulated/SimChromiumExtension.hpp"

#include <cerrno>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {

using Json = nlohmann::json;

SimChromiumExtension::SimChromiumExtension(SimDesktop& desktop, platform::Pid browser,
                                           std::string browserName, std::string session, int fd)
    : desktop_(desktop),
      browser_(browser),
      browserName_(std::move(browserName)),
      session_(std::move(session)),
      fd_(fd) {
  // The hello and a first tick go out before the timer starts, so the application hears from the
  // extension at once.
  report("hello", Json::object());
  tick();
  timer_ = desktop_.loop().every(kPollInterval, [this] { tick(); });
}

SimChromiumExtension::~SimChromiumExtension() {
  stop();
}

void SimChromiumExtension::stop() {
  timer_.invalidate();
  // stop can be called repeatedly: the socket is closed once and extensionTraffic fires only on
  // that close.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (desktop_.extensionTraffic) desktop_.extensionTraffic();
}

void SimChromiumExtension::end() {
  const bool wasRunning = isRunning();
  stop();
  // onEnded fires only on the running-to-stopped transition, so several end calls notify once; the
  // destructor calls stop, so destruction never fires it.
  if (wasRunning && onEnded) onEnded();
}

// What changed in the browser since the last look goes out as the extension's events would.
void SimChromiumExtension::tick() {
  const SimApp* app = std::as_const(desktop_).app(browser_);
  if (!app || app->terminated) return end();
  // While uptime is before stalledUntil_, a tick neither sends nor reads.
  if (desktop_.loop().uptime() < stalledUntil_) return;
  flush();
  readCommands();
  if (!isRunning()) return;
  // Listings are compared as dumped text; clearing lastWindows_ forces the next tick to send a
  // sync.
  if (auto windows = windowsText(); windows != lastWindows_) {
    lastWindows_ = windows;
    report("sync", {{"windows", Json::parse(windows)}});
  }
  const std::int64_t active = frontActiveTab();
  // A nonzero active tab id that differs from the last is reported once; lastActiveTab_ is updated
  // even when find fails.
  if (active != 0 && active != lastActiveTab_) {
    std::int64_t window = 0;
    std::size_t index = 0;
    if (find(active, window, index))
      report("activated",
             {{"tab", tabOf(window, index)}, {"windowFocused", desktop_.frontmostPid() == browser_}});
  }
  lastActiveTab_ = active;
}

void SimChromiumExtension::readCommands() {
  char buffer[8192];
  for (;;) {
    // MSG_DONTWAIT keeps the main loop from blocking; the loop drains the socket until EAGAIN or
    // EWOULDBLOCK.
    const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (count == 0) return end();  // the application closed the connection
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) end();
      return;
    }
    pending_.append(buffer, static_cast<std::size_t>(count));
    // Each complete line is handled; a partial tail stays in pending_ until a later read completes
    // it.
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      handle(line);
      // Handling may end the connection, for example through a report overflow, so reading stops
      // at once.
      if (!isRunning()) return;
    }
    if (pending_.size() > kMaxPendingBytes) return end();
  }
}

void SimChromiumExtension::handle(const std::string& line) {
  // The parse does not throw; invalid JSON is not an object and is ignored without a reply.
  const Json command = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string()) return;
  const std::string cmd = command["cmd"].get<std::string>();
  if (cmd == "sync") {
    lastWindows_ = windowsText();
    report("sync", {{"windows", Json::parse(lastWindows_)}});
    return;
  }
  std::int64_t window = 0;
  std::size_t index = 0;
  auto idOf = [&command](const char* key) {
    // A missing or non-integer id reads as 0.
    return command.value(key, Json()).is_number_integer() ? command[key].get<std::int64_t>() : 0;
  };
  const auto tabID = idOf("tabId");
  const bool found = find(tabID, window, index);
  bool done = false;
  if (found && cmd == "activate") {
    desktop_.activateTab(window, index);
    desktop_.raiseWindow(window);
    done = true;
  } else if (found && cmd == "close") {
    desktop_.closeTab(window, index);
    report("removed", {{"tabId", tabID}});
    done = true;
  } else if (found && cmd == "move") {
    done = move(tabID, idOf("targetTabId"));
  }
  Json result{{"cmd", cmd}, {"ok", done}};
  if (!done) {
    result["error"] =
        found ? "Cannot " + cmd + " that tab" : "No tab with id: " + std::to_string(tabID) + ".";
    lastWindows_.clear();  // the tab it named may be gone: a sync follows
  }
  report("cmdresult", std::move(result));
}

bool SimChromiumExtension::move(std::int64_t tabID, std::int64_t targetID) {
  std::int64_t from = 0, to = 0;
  std::size_t index = 0, target = 0;
  if (!find(tabID, from, index) || !find(targetID, to, target) || tabID == targetID) return false;
  // Within one window a tab moved to the right leaves a gap first: the target's own place is then
  // the one just after it.
  const bool rightward = from == to && index < target;
  // For example, with tabs A B C D in one window, moving B (1) onto D (3) passes 3. Moving D (3)
  // onto B (1) passes 2, just after B.
  const auto at = desktop_.moveTab(from, index, to, rightward ? target : target + 1);
  if (!at) return false;
  // What the browser tells its extension: the tab in its new place, and, when it left another
  // window, the tabs that closed up behind it there.
  report("updated", {{"tab", tabOf(to, *at)}});
  if (from != to && std::as_const(desktop_).window(from)) {
    const auto& rest = std::as_const(desktop_).window(from)->tabs;
    // The tabs from the old index on moved down by one there; each is reported at its new index.
    for (std::size_t i = index; i < rest.size(); ++i) report("updated", {{"tab", tabOf(from, i)}});
  }
  // Then it is the active tab of the window in front.
  desktop_.activateTab(to, *at);
  desktop_.raiseWindow(to);
  return true;
}

void SimChromiumExtension::report(const std::string& event, Json values) {
  if (fd_ < 0) return;
  values["browser"] = browserName_;
  values["event"] = event;
  values["session"] = session_;
  // The replace handler substitutes invalid UTF-8 in titles or URLs instead of throwing.
  outbox_ += values.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // The application reads on its own thread; one that has let this much pile up is gone or stuck.
  if (outbox_.size() > kMaxPendingBytes) return end();
  flush();
}

void SimChromiumExtension::flush() {
  bool sent = false;
  while (fd_ >= 0 && !outbox_.empty()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a partial send leaves the rest in
    // outbox_.
    const ssize_t count = ::send(fd_, outbox_.data(), outbox_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the rest at the next tick
    // Zero bytes sent or any other error ends the connection.
    if (count <= 0) return end();
    outbox_.erase(0, static_cast<std::size_t>(count));
    sent = true;
  }
  if (sent && desktop_.extensionTraffic) desktop_.extensionTraffic();
}

std::string SimChromiumExtension::windowsText() const {
  Json windows = Json::array();
  for (std::int64_t number : desktop_.windowsOf(browser_)) {
    const SimWindow* window = std::as_const(desktop_).window(number);
    if (!window || window->tabs.empty()) continue;
    Json tabs = Json::array();
    for (std::size_t i = 0; i < window->tabs.size(); ++i) tabs.push_back(tabOf(number, i));
    windows.push_back({{"windowId", number},
                       {"focused", desktop_.frontmostPid() == browser_ && windows.empty()},
                       {"tabs", std::move(tabs)}});
  }
  return windows.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json SimChromiumExtension::tabOf(std::int64_t number, std::size_t index) const {
  const SimWindow* window = std::as_const(desktop_).window(number);
  // Callers pass a window and index that find or windowsText just took from the desktop.
  const SimTab& tab = window->tabs[index];
  Json value{{"tabId", tab.id},
             {"windowId", number},
             {"index", index},
             {"title", tab.title},
             {"url", tab.url},
             {"active", index == window->activeTab},
             {"isPrivate", window->isPrivate}};
  if (tab.favIconURL) value["favIconUrl"] = *tab.favIconURL;
  return value;
}

// Searches every tab of the browser's windows in windowsOf order; the first match wins.
bool SimChromiumExtension::find(std::int64_t tabID, std::int64_t& window, std::size_t& index) const {
  for (std::int64_t number : desktop_.windowsOf(browser_)) {
    const SimWindow* w = std::as_const(desktop_).window(number);
    if (!w) continue;
    for (std::size_t i = 0; i < w->tabs.size(); ++i)
      if (w->tabs[i].id == tabID) {
        window = number;
        index = i;
        return true;
      }
  }
  return false;
}

std::int64_t SimChromiumExtension::frontActiveTab() const {
  for (std::int64_t number : desktop_.windowsOf(browser_)) {
    const SimWindow* window = std::as_const(desktop_).window(number);
    // The first window in windowsOf order with an in-range active tab gives the id; 0 means none.
    if (window && !window->tabs.empty() && window->activeTab < window->tabs.size())
      return window->tabs[window->activeTab].id;
  }
  return 0;
}

}  // namespace velvix::sim
