#pragma once
// Starts helper programs for real, and restarts this program: once the run has quit cleanly, the
// process becomes the program again (the same file, arguments, environment and signal handling
// it was started with), so it stays the same process, and a terminal that started it keeps it as
// its job (Ctrl-C and closing the terminal still reach it). Where the application asks for the
// system's "open the application" instead, the shell it runs starts the program again once this
// process has ended.

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

#include "Platform/Launcher.hpp"

namespace velvix::platform {

class ProgramRelauncher final : public Launcher {
 public:
  // `program`: the program's file (an absolute path); `arguments`: argv as started, argv[0]
  // first; `environment`: "NAME=value" entries, taken before the program changed any of its own.
  ProgramRelauncher(std::string program, std::vector<std::string> arguments,
                    std::vector<std::string> environment, pid_t ownPid);
  // This process as it was started: its program from the kernel, `argv`, `envp`, and the signals
  // it was started with blocked or ignored.
  static ProgramRelauncher forThisProcess(int argc, char** argv, char** envp);

  std::optional<std::string> spawn(const std::string& program,
                                   const std::vector<std::string>& arguments) override;
  std::string openApplicationCommand() const override;
  bool canRestartInPlace() const override { return true; }
  std::optional<std::string> restartInPlaceOnceQuit() override;

  // A quit asked for from outside (a signal: Ctrl-C, the terminal closed, another copy taking
  // over) is final: a restart arranged before it is called off. Safe from any thread.
  void cancelRestart() { cancelled_ = true; }
  bool isRestartArranged() const { return arranged_ && !cancelled_; }
  // At the very end of the run, with everything torn down: when a restart is arranged, becomes
  // the program again and does not return. Otherwise, or when that fails (the error text is
  // given), returns.
  std::optional<std::string> restartIfArranged();

  // `text` as one word of a shell command, whatever characters it holds.
  static std::string shellQuoted(const std::string& text);

 private:
  ProgramRelauncher(std::string program, std::vector<std::string> arguments,
                    std::vector<std::string> environment, pid_t ownPid, const sigset_t& startMask,
                    std::vector<int> startIgnored);

  std::string program_;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  pid_t ownPid_;
  // The signal handling the program was started with, handed on to the program started again.
  sigset_t startMask_{};
  std::vector<int> startIgnored_;
  std::atomic<bool> arranged_{false};
  std::atomic<bool> cancelled_{false};
};

}  // namespace velvix::platform
