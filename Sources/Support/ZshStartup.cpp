#include "Support/ZshStartup.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velvix {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFolderMark = "velvix-zdotdir:";
constexpr std::string_view kRcsMark = "velvix-rcs:";
// What zsh prints once its start-up has run: the folder of its start-up files and whether it goes
// on to read them.
constexpr const char* kQuestion =
    "print -r -- \"velvix-zdotdir:${ZDOTDIR:-$HOME}\"; "
    "if [[ -o rcs ]]; then print -r -- velvix-rcs:on; else print -r -- velvix-rcs:off; fi";

// zsh's standard output, read until it closes or the deadline passes (then it is stopped).
std::string ask(const fs::path& home) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so whatever the user's start-up starts goes with it at the deadline.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // The user's environment, with the home in question and without a ZDOTDIR of this process's.
  std::vector<std::string> environment{"HOME=" + home.string()};
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("HOME=") && !text.starts_with("ZDOTDIR=")) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char zsh[] = "zsh";
  char dashC[] = "-c";
  std::string question = kQuestion;
  char* argv[] = {zsh, dashC, question.data(), nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, "zsh", &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return {};
  }
  std::string answer;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(ZshStartup::kDeadline);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(-child, SIGKILL);
      answer.clear();
      break;
    }
    pollfd ready{out[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (answer.size() < (1 << 16)) answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // Its start-up may have left children behind with the pipe closed: they go with the group.
  ::kill(-child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return answer;
}

}  // namespace

ZshStartup ZshStartup::find(const fs::path& home) {
  ZshStartup found{home / ".zshrc", true};
  const std::string answer = ask(home);
  // The last of its lines count: the user's start-up may print lines of its own first.
  std::optional<fs::path> folder;
  std::optional<bool> rcs;
  for (std::size_t from = 0; from < answer.size();) {
    const std::size_t end = answer.find('\n', from);
    const std::string_view line =
        std::string_view(answer).substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (line.starts_with(kFolderMark)) folder = fs::path(line.substr(kFolderMark.size()));
    if (line.starts_with(kRcsMark)) rcs = line.substr(kRcsMark.size()) == "on";
    if (end == std::string::npos) break;
    from = end + 1;
  }
  if (!folder || !rcs || folder->empty()) return found;
  found.rcFile = (folder->is_absolute() ? *folder : home / *folder) / ".zshrc";
  found.readsRcFile = *rcs;
  return found;
}

namespace {

// What tells the zshenv files that shaped an answer apart from changed ones: their identity, size
// and time of change (or that they are missing).
std::vector<std::string> signature(const fs::path& home, const ZshStartup& answer) {
  std::vector<std::string> parts;
  for (const fs::path& file : {fs::path("/etc/zsh/zshenv"), fs::path("/etc/zshenv"), home / ".zshenv",
                               answer.rcFile.parent_path() / ".zshenv"}) {
    struct stat info {};
    parts.push_back(::stat(file.c_str(), &info) != 0
                        ? file.string() + ": missing"
                        : file.string() + ": " + std::to_string(info.st_dev) + "/" +
                              std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
                              std::to_string(info.st_ctim.tv_sec) + "." +
                              std::to_string(info.st_ctim.tv_nsec));
  }
  return parts;
}

}  // namespace

ZshStartup ZshStartupMemory::find(const fs::path& home) {
  std::lock_guard lock(mutex_);
  if (answer_ && home_ == home && signature(home, *answer_) == signature_) return *answer_;
  answer_ = ZshStartup::find(home);
  home_ = home;
  signature_ = signature(home, *answer_);
  return *answer_;
}

std::string ZshStartup::displayName(const fs::path& file, const fs::path& home) {
  const fs::path relative = file.lexically_relative(home);
  if (!relative.empty() && *relative.begin() != "..") return "~/" + relative.string();
  return file.string();
}

}  // namespace velvix
