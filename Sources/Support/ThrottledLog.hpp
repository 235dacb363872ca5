#pragma once
// A diagnostic line that a storm would write by the thousand (a local process refused as it
// connects, a full table of connections): the first is written at once, and those that follow
// within a second are counted and written as one line when that second is over. A storm then
// costs the log a line a second, and the lines before it are not rolled out. Any thread.

#include <cstddef>
#include <memory>
#include <string>

namespace velvix {

class DebugLog;
namespace platform {
class MainLoop;
}

class ThrottledLog {
 public:
  static constexpr double kInterval = 1.0;  // seconds between two lines written

  ThrottledLog(DebugLog& log, platform::MainLoop& loop);
  ThrottledLog(const ThrottledLog&) = delete;
  ThrottledLog& operator=(const ThrottledLog&) = delete;

  // Writes `line` now, or counts it towards the next line written.
  void note(std::string line);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velvix
