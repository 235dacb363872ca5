#pragma once
// Starts helper programs (the relaunch shell) without waiting for them, and says whether this
// program can start itself again in place once it has quit.

#include <optional>
#include <string>
#include <vector>

namespace velvix::platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `program` with `arguments` (argv[1...]); the error text when it cannot be started.
  virtual std::optional<std::string> spawn(const std::string& program,
                                           const std::vector<std::string>& arguments) = 0;
  // The shell command that opens an application bundle given as "$1" once this process is gone.
  virtual std::string openApplicationCommand() const = 0;

  // Whether this program starts itself again in its own process once it has quit cleanly, so that
  // it stays what it was to whoever started it (a terminal's job stays that terminal's job). Where
  // it cannot, the application opens itself again through a shell (`spawn`).
  virtual bool canRestartInPlace() const { return false; }
  // Arranges that restart for the end of this run; the error text when it cannot be arranged.
  virtual std::optional<std::string> restartInPlaceOnceQuit() { return "not available here"; }
};

}  // namespace velvix::platform
