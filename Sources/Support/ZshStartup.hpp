#pragma once
// Which start-up file an interactive zsh of the user reads: "$ZDOTDIR/.zshrc", where ZDOTDIR is
// whatever zsh's own start-up (/etc/zsh/zshenv, ~/.zshenv) makes it, else the home folder. Found
// by asking zsh itself, so a setting the user made anywhere zsh looks counts as zsh sees it.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velvix {

struct ZshStartup {
  // How long zsh may take to answer before it is stopped.
  static constexpr double kDeadline = 2.0;

  std::filesystem::path rcFile;
  // False when the user's ~/.zshenv turns the later start-up files off (NO_RCS): zsh reads none.
  bool readsRcFile = true;

  // Runs zsh without a terminal in `home` as the user's home, for at most kDeadline; without zsh,
  // or without an answer in time, it is ~/.zshrc.
  static ZshStartup find(const std::filesystem::path& home);

  // The file as the user names it: "~/.zshrc", "~/.config/zsh/.zshrc", or its full path.
  static std::string displayName(const std::filesystem::path& file, const std::filesystem::path& home);
};

// The last answer for a home, given again while the files zsh read to make it (the system's and
// the user's zshenv) are as they were: zsh is asked again only when one of them changed. Safe from
// any thread.
class ZshStartupMemory {
 public:
  ZshStartup find(const std::filesystem::path& home);

 private:
  std::mutex mutex_;
  std::filesystem::path home_;
  std::vector<std::string> signature_;
  std::optional<ZshStartup> answer_;
};

}  // namespace velvix
