/*
 * Starts a private Xvfb on a random display number, trying up to five numbers. It then runs
 * programs there with DISPLAY set, and exit status 0 counts as success.
 */
#include "TestSupport/XScreen.hpp"

#include <random>

#include "TestSupport/Eventually.hpp"

namespace velvix::test {

XScreen::XScreen(const std::string& size) {
  std::random_device entropy;
  std::uniform_int_distribution<int> numbers(1000, 29999);
  // The loop stops early once `name` is set.
  for (int attempt = 0; attempt < 5 && name.empty(); ++attempt) {
    const std::string display = std::to_string(numbers(entropy));
    server_.emplace("/usr/bin/Xvfb", std::vector<std::string>{":" + display, "-displayfd", "1", "-screen",
                                                              "0", size + "x24", "-nolisten", "tcp"});
    // It writes its number once it listens; a number in use ends it at once instead.
    std::string written;
    // Reads one byte at a time up to the newline; an empty read, when the server ended, also stops
    // it.
    for (std::string digit; (digit = server_->read(1)).size() == 1 && digit != "\n";) written += digit;
    // Any other text, including none, means another try: the next `emplace` replaces the failed
    // server.
    if (written != display) continue;
    name = ":" + display;
    // Ready once it answers a client: nothing is started on it before.
    if (!eventually([&] { return xdotool({"getmouselocation"}); })) name.clear();
  }
  // After five failed tries no server is kept.
  if (name.empty()) server_.reset();
}

std::optional<std::string> XScreen::run(const std::string& program,
                                        const std::vector<std::string>& arguments) const {
  ChildProcess child(program, arguments, {{"DISPLAY", name}});
  // Takes at most 65536 bytes of output before waiting for the exit.
  std::string output = child.read(1 << 16);
  return child.waitForExit() == 0 ? std::optional<std::string>(output) : std::nullopt;
}

bool XScreen::xdotool(const std::vector<std::string>& arguments) const {
  return ChildProcess("/usr/bin/xdotool", arguments, {{"DISPLAY", name}}).waitForExit() == 0;
}

std::string XScreen::focus() const {
  const auto id = run("/usr/bin/xdotool", {"getwindowfocus"});
  // Keeps only the first line, or returns "" when xdotool failed.
  return id ? id->substr(0, id->find('\n')) : "";
}

std::string XScreen::windowNamed(const std::string& title) const {
  std::string id;
  eventually([&] {
    // The anchors match the exact title only; `eventually` retries until a search finds a window.
    const auto found = run("/usr/bin/xdotool", {"search", "--name", "^" + title + "$"});
    id = found ? found->substr(0, found->find('\n')) : "";
    return !id.empty();
  });
  return id;
}

}  // namespace velvix::test
