/*
 * Finds the key bindings a simulated zsh would load for a home folder. Each line of ~/.zshrc that
 * sources a file leads to that file being read, and the bindkey lines of those sourced files set
 * the flags. The result is cached together with the path, modification time and size of every file
 * consulted, including missing ones, and it is recomputed when the home changes or any of those
 * records differ.
 */
#include "Platform/Simulated/SimShellStartup.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace velvix::sim {

namespace {

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(const std::string& text) {
  const auto from = text.find_first_not_of(" \t\r");
  if (from == std::string::npos) return {};
  // For example, "  a b \r" becomes "a b". A line of only blanks becomes empty.
  return text.substr(from, text.find_last_not_of(" \t\r") + 1 - from);
}

// $HOME, ${HOME} and a leading ~ stand for the home folder.
std::string expanded(std::string path, const std::string& home) {
  // "${HOME}" is replaced before "$HOME", so the braced form does not leave stray braces behind.
  for (const std::string name : {"${HOME}", "$HOME"})
    for (auto at = path.find(name); at != std::string::npos; at = path.find(name))
      path.replace(at, name.size(), home);
  // Only a tilde followed by a slash is replaced, so "~/x" with home "/h" becomes "/h/x".
  if (path.starts_with("~/")) path.replace(0, 1, home);
  return path;
}

// The file a line sources ("source FILE" or ". FILE", after an optional "[ -f FILE ] &&"), if any.
std::optional<std::string> sourcedBy(const std::string& line, const std::string& home) {
  const std::string text = trimmed(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  std::size_t at = std::string::npos;
  for (const std::string word : {"source ", ". "}) {
    // rfind takes the last occurrence, so "[ -f ~/a.zsh ] && source ~/a.zsh" yields "~/a.zsh". The
    // occurrence must start the line or follow a space, so a word that merely ends in "." is
    // rejected.
    const auto found = text.rfind(word);
    if (found != std::string::npos && (found == 0 || text[found - 1] == ' ')) at = found + word.size();
    if (at != std::string::npos) break;
  }
  if (at == std::string::npos) return std::nullopt;
  std::string rest = trimmed(text.substr(at));
  if (rest.empty()) return std::nullopt;
  // A quoted path runs to the matching quote and may contain spaces; an unquoted path ends at the
  // first space. An unclosed quote means nothing is sourced.
  if (rest.front() == '"' || rest.front() == '\'') {
    const auto end = rest.find(rest.front(), 1);
    if (end == std::string::npos) return std::nullopt;
    rest = rest.substr(1, end - 1);
  } else {
    rest = rest.substr(0, rest.find(' '));
  }
  return expanded(rest, home);
}

}  // namespace

SimShellBindings SimShellStartup::parse(
    const std::string& zshrc, const std::string& home,
    const std::function<std::optional<std::string>(const std::string&)>& read) {
  SimShellBindings bindings;
  std::istringstream lines(zshrc);
  // Only the lines of the sourced scripts are scanned for bindkey; the start-up file's own lines
  // only lead to those scripts, and only one level deep.
  for (std::string line; std::getline(lines, line);) {
    const auto file = sourcedBy(line, home);
    if (!file) continue;
    const auto script = read(*file);
    if (!script) continue;
    std::istringstream scriptLines(*script);
    for (std::string bound; std::getline(scriptLines, bound);) {
      const std::string text = trimmed(bound);
      if (!text.starts_with("bindkey ")) continue;
      if (text.find(" velvix-") != std::string::npos) bindings.integration = true;
      if (text.find(" velvix-select-char-") != std::string::npos) bindings.charSelect = true;
      if (text.find(" velvix-mouse-replace") != std::string::npos) bindings.mouseReplace = true;
      // ^U counts only when it is bound to backward-kill-line on the same line.
      if (text.find("'^U'") != std::string::npos && text.find(" backward-kill-line") != std::string::npos)
        bindings.backwardKillLine = true;
    }
  }
  return bindings;
}

const SimShellBindings& SimShellStartup::bindings(const std::string& home) {
  if (home.empty()) {
    // The cache records are left as they are, so the next call with a home always rereads.
    bindings_ = {};
    return bindings_;
  }
  // What the files look like now: the start-up file, then each it sources.
  auto look = [](const std::string& path) {
    std::error_code error;
    Seen seen{path, std::filesystem::last_write_time(path, error), 0};
    // A missing file is recorded with a default time and zero size. It stays unchanged until the
    // file appears, which then forces a reread.
    if (error) return Seen{path, {}, 0};
    seen.size = std::filesystem::file_size(path, error);
    return seen;
  };
  // The home must match and there must be records. Every recorded file is looked at again.
  bool same = home == home_ && !seen_.empty();
  for (const Seen& before : seen_) same = same && look(before.path) == before;
  if (same) return bindings_;
  home_ = home;
  const std::string zshrc = home + "/.zshrc";
  // The start-up file is recorded first, and the read callback appends each sourced path, found or
  // not, as parse reaches it.
  seen_ = {look(zshrc)};
  bindings_ = parse(readFile(zshrc).value_or(""), home, [&](const std::string& path) {
    seen_.push_back(look(path));
    return readFile(path);
  });
  return bindings_;
}

}  // namespace velvix::sim
