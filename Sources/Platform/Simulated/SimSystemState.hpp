#pragma once
// What the simulated system keeps across runs of the program, as the modelled system keeps it
// across the runs of its applications: each thing in a file of its own, in one folder of the home
// folder, read back when the program starts and written as it changes. The list, in one place:
//
//   "privacy.json"             the privacy grants: Accessibility, Input Monitoring, Screen
//                              Recording, and the Automation of each application
//   "login-items.json"         whether the program is registered to open at login
//   "browser-extensions.json"  the unpacked extension each browser loaded, which it runs at each
//                              of its starts
//   "symbolic-hotkeys"         the system's Command-Tab hot keys, which SimSymbolicHotKeys writes
//                              in place (a signal handler switches them back on too)
//   "microphone"               the input device's mute and level, which SimAudioInput writes (the
//                              mic key changes them on a queue of its own)
//
// The first three are written here, each whole: a new file renamed over the old, so a run stopped
// half-way leaves the old one or the new one. A file that cannot be read is reported once and the
// desktop keeps what it started with (the sample desktop's state); it is replaced at the next
// change. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velvix::sim {

class SimDesktop;

class SimSystemState {
 public:
  static constexpr const char* kFolderName = ".velvix-simulated-desktop";
  static constexpr const char* kPrivacyFile = "privacy.json";
  static constexpr const char* kLoginItemsFile = "login-items.json";
  static constexpr const char* kExtensionsFile = "browser-extensions.json";
  static constexpr const char* kHotKeysFile = "symbolic-hotkeys";
  static constexpr const char* kMicrophoneFile = "microphone";

  // Takes what `folder` (an existing folder) holds into `desktop` and keeps it there from now on;
  // `report` is told of each file that could not be read, and of each write that failed.
  SimSystemState(SimDesktop& desktop, std::filesystem::path folder,
                 std::function<void(const std::string&)> report);

  // Writes each thing kept here whose state differs from what its file was last known to hold.
  void save();

 private:
  struct Kept {
    const char* file;
    const char* what;  // for the report
    std::function<nlohmann::json()> state;
    // Takes a file's contents into the desktop; why it cannot, leaving the desktop as it was.
    std::function<std::optional<std::string>(const nlohmann::json&)> restore;
    std::string written;  // what the file holds, as far as is known
    std::string failure;  // the last failed write, reported once
  };
  void read(Kept& kept);
  void write(Kept& kept, const std::string& text);

  SimDesktop& desktop_;
  const std::filesystem::path folder_;
  std::function<void(const std::string&)> report_;
  std::vector<Kept> kept_;
};

}  // namespace velvix::sim
