#pragma once
// The program entry: sets the process up, builds the application over the simulated sample
// desktop and hands control to the main loop until the application quits. A launch that cannot
// finish ends with its reason on standard error and in the health log, and a failure status.

#include <filesystem>

namespace velvix {
namespace platform {
class ProgramRelauncher;
}
namespace qt {
class QtMainLoop;
}

class VelvixMain {
 public:
  // Runs the program; when the run asked to be restarted, starts it again in this process once
  // the run is over.
  static int main(int argc, char** argv);
  // Ends the running Qt event loop (and every nested one) with status 0, whatever windows are
  // open: no window is asked to close, so none can refuse and keep the process running.
  static void endEventLoop();

 private:
  // Sets the process and its display up, then runs the program: its exit status.
  static int start(int argc, char** argv, platform::ProgramRelauncher& relauncher);
  // Everything from the simulated desktop on, until the application quits: its exit status.
  static int run(qt::QtMainLoop& loop, const std::filesystem::path& home,
                 platform::ProgramRelauncher& relauncher);
};

}  // namespace velvix
