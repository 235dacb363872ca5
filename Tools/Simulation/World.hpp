#pragma once
// The simulated world as the tester looks at it: the windows a person sees, the applications and
// browsers besides the program, the permissions it can take away and give, and where the user's
// files are. Pure reads of the desktop and the home folder, shared by the vocabulary and the
// invariants.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Workspace.hpp"

namespace velvix::sim {
class SimDesktop;
}

namespace velvix::simulation {

struct World {
  // Ordinary windows on the screen now, back to front (the program's own among them).
  static std::vector<std::int64_t> windowsOnScreen(const sim::SimDesktop& desktop);
  // Running applications with a Dock icon other than the program and the Dock, by pid.
  static std::vector<platform::Pid> otherApps(const sim::SimDesktop& desktop);
  // Their ordinary windows, wherever they are, by number.
  static std::vector<std::int64_t> otherWindows(const sim::SimDesktop& desktop);
  // Windows with tabs (browsers, terminals), by number.
  static std::vector<std::int64_t> tabbedWindows(const sim::SimDesktop& desktop);
  // Running browsers that can run the program's extension.
  static std::vector<platform::Pid> browsers(const sim::SimDesktop& desktop);
  // The bundles of installed applications other than the program.
  static std::vector<std::string> installedApps(const sim::SimDesktop& desktop);
  // 0 Accessibility, 1 Input Monitoring, 2 Screen Recording, 3 Automation of the sample browser.
  static void setPermission(sim::SimDesktop& desktop, std::size_t which, bool granted);

  static std::filesystem::path zshrc(const std::filesystem::path& home) { return home / ".zshrc"; }
  static std::filesystem::path keybindings(const std::filesystem::path& home) {
    return home / "Library" / "Application Support" / "Code" / "User" / "keybindings.json";
  }
};

}  // namespace velvix::simulation
