#pragma once
// Which start-up file an interactive zsh of the user reads: "$ZDOTDIR/.zshrc", where ZDOTDIR is
// whatever zsh's own start-up (/etc/zsh/zshenv, ~/.zshenv) makes it, else the home folder. Found
// by asking zsh itself, so a setting the user made anywhere zsh looks counts as zsh sees it.

#include <filesystem>
#include <string>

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

}  // namespace velvix
