#include "Platform/Linux/ProgramRelauncher.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace velvix::platform {

namespace {

// Every descriptor beyond standard input, output and error closes as the program starts again:
// the new run must hold none of this run's files, sockets or locks.
void closeOnExecBeyondStandard() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) {
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return;
  }
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(folder);
}

std::vector<char*> pointers(const std::vector<std::string>& words) {
  std::vector<char*> list;
  for (const auto& word : words) list.push_back(const_cast<char*>(word.c_str()));
  list.push_back(nullptr);
  return list;
}

}  // namespace

ProgramRelauncher::ProgramRelauncher(std::string program, std::vector<std::string> arguments,
                                     std::vector<std::string> environment, pid_t ownPid)
    : program_(std::move(program)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      ownPid_(ownPid) {
  sigemptyset(&startMask_);
}

ProgramRelauncher::ProgramRelauncher(std::string program, std::vector<std::string> arguments,
                                     std::vector<std::string> environment, pid_t ownPid,
                                     const sigset_t& startMask, std::vector<int> startIgnored)
    : ProgramRelauncher(std::move(program), std::move(arguments), std::move(environment), ownPid) {
  startMask_ = startMask;
  startIgnored_ = std::move(startIgnored);
}

ProgramRelauncher ProgramRelauncher::forThisProcess(int argc, char** argv, char** envp) {
  std::error_code error;
  // The program's own file, wherever it was started from and whatever the working folder becomes.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.empty()) arguments.emplace_back("velvix");
  std::vector<std::string> environment;
  for (char** entry = envp; entry && *entry; ++entry) environment.emplace_back(*entry);
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  std::vector<int> ignored;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) ignored.push_back(signal);
  }
  std::string program = !error ? self.string() : arguments.front();
  return ProgramRelauncher(std::move(program), std::move(arguments), std::move(environment), ::getpid(), mask,
                           std::move(ignored));
}

std::optional<std::string> ProgramRelauncher::spawn(const std::string& program,
                                                    const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  auto argv = pointers(words);
  auto envp = pointers(environment_);
  // Only standard input, output and error go along: the helper outlives this process and must
  // hold none of its files, sockets or locks open.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Nor this process's signal handling: blocked and ignored signals would outlive the exec.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::string(std::strerror(failed));
  return std::nullopt;
}

std::string ProgramRelauncher::openApplicationCommand() const {
  // A shell function that ignores the bundle path it is given: it waits for this process to be
  // gone, then becomes the program, started as before.
  std::string command = "velvix_relaunch() { while /bin/kill -0 " + std::to_string(ownPid_) +
                        " 2>/dev/null; do /bin/sleep 0.2; done; exec " + shellQuoted(program_);
  for (std::size_t i = 1; i < arguments_.size(); ++i) command += " " + shellQuoted(arguments_[i]);
  return command + "; }; velvix_relaunch";
}

std::optional<std::string> ProgramRelauncher::restartInPlaceOnceQuit() {
  // Checked now, while the run can still go on: a program file that is gone or cannot run would
  // end this run for good.
  if (::access(program_.c_str(), X_OK) != 0)
    return "cannot start " + program_ + " again: " + std::strerror(errno);
  cancelled_ = false;
  arranged_ = true;
  return std::nullopt;
}

std::optional<std::string> ProgramRelauncher::restartIfArranged() {
  if (!isRestartArranged()) return std::nullopt;
  closeOnExecBeyondStandard();
  // The signal handling it was started with: ignored ones ignored again, the rest as the system
  // starts them, and the mask it had.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    bool ignored = false;
    for (int kept : startIgnored_) ignored = ignored || kept == signal;
    struct sigaction action {};
    action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  ::sigprocmask(SIG_SETMASK, &startMask_, nullptr);
  auto argv = pointers(arguments_);
  auto envp = pointers(environment_);
  ::execve(program_.c_str(), argv.data(), envp.data());
  return "restarting " + program_ + " failed: " + std::strerror(errno);
}

std::string ProgramRelauncher::shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace velvix::platform
