#pragma once
// What a simulated terminal's zsh has loaded: as the real one does at its start, it reads the
// user's ~/.zshrc, sources the scripts that file sources (where they exist), and takes the key
// bindings they make. So the line editor acts with this program's shell integration only while
// that is installed, and as plain zsh otherwise. Read again whenever one of the files changed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvix::sim {

struct SimShellBindings {
  bool integration = false;       // the integration's widgets are bound (selection, cut, redo)
  bool charSelect = false;        // Shift-arrows select
  bool mouseReplace = false;      // F15 replaces a mouse highlight handed over
  bool backwardKillLine = false;  // ^U kills back to the line's start (zsh's own: the whole line)
  bool operator==(const SimShellBindings&) const = default;
};

class SimShellStartup {
 public:
  // The bindings loaded for the user whose home folder is `home` (none without one).
  const SimShellBindings& bindings(const std::string& home);
  // The bindings the scripts in `zshrc`'s text make, reading a sourced file through `read`
  // (nothing for a file that does not exist); `home` stands for $HOME and ~.
  static SimShellBindings parse(const std::string& zshrc, const std::string& home,
                                const std::function<std::optional<std::string>(const std::string&)>& read);

 private:
  struct Seen {
    std::string path;
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const Seen&) const = default;
  };
  std::string home_;
  std::vector<Seen> seen_;  // the files the bindings were read from, as they were
  SimShellBindings bindings_;
};

}  // namespace velvix::sim
