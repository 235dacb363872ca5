#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Simulated/SimBrowserExtensions.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimLoginItems.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"
#include "Platform/Simulated/SimSystemState.hpp"
#include "TestSupport/TempFolder.hpp"

namespace velvix {
namespace {

namespace fs = std::filesystem;
using platform::ListenEventAccess;
using platform::Privacy;

// One run of the simulated system over a folder of kept state.
struct KeptRun {
  explicit KeptRun(const fs::path& folder) {
    desktop.keepStateIn(folder.string(), [this](const std::string& line) { reports.push_back(line); });
  }
  sim::SimMainLoop loop;
  sim::SimDesktop desktop{loop};
  std::vector<std::string> reports;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the system keeps is there at its next run, however it was changed, and each file is
// written whole: nothing half-written is left beside it.
TEST(SimSystemState, APermissionLoginItemOrLoadedExtensionIsThereAtTheNextRun) {
  test::TempFolder folder;
  {
    KeptRun first(folder.path());
    const auto chrome = first.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
    first.desktop.accessibilityTrusted = false;
    first.desktop.privacy.listenEvent = ListenEventAccess::undetermined;
    first.desktop.privacy.screenCapture = false;
    first.desktop.privacy.automation["com.apple.Terminal"] = Privacy::kAutomationDenied;
    first.desktop.noteKeptStateChanged();
    EXPECT_FALSE(first.desktop.loginItems().registerMainApp());
    first.desktop.browserExtensions().load(chrome, "/home/me/ChromeExtension");
    EXPECT_TRUE(first.reports.empty());
  }
  KeptRun next(folder.path());
  EXPECT_FALSE(next.desktop.accessibilityTrusted);
  EXPECT_EQ(next.desktop.privacy.listenEvent, ListenEventAccess::undetermined);
  EXPECT_FALSE(next.desktop.privacy.screenCapture);
  EXPECT_EQ(next.desktop.privacy.automation.at("com.apple.Terminal"), Privacy::kAutomationDenied);
  EXPECT_EQ(next.desktop.loginItems().mainAppStatus(), platform::LoginItemStatus::Enabled);
  EXPECT_EQ(next.desktop.browserExtensions().loaded().at("com.google.Chrome"), "/home/me/ChromeExtension");
  EXPECT_TRUE(next.reports.empty());
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
}

// A file that cannot be used is said once, and the desktop keeps its own state: a damaged one, a
// FIFO (which must not hang the start), a folder where a file should be. A file kept elsewhere
// through a link is read and written where it lies; one that cannot be written is said once.
TEST(SimSystemState, AFileThatCannotBeUsedIsSaidOnceAndTheDesktopKeepsItsOwnState) {
  test::TempFolder folder;
  std::ofstream(folder.path() / sim::SimSystemState::kPrivacyFile) << "{\"accessibility\": fals";
  ASSERT_EQ(::mkfifo((folder.path() / sim::SimSystemState::kExtensionsFile).c_str(), 0600), 0);
  fs::create_directory(folder.path() / sim::SimSystemState::kLoginItemsFile);
  {
    KeptRun damaged(folder.path());
    EXPECT_TRUE(damaged.desktop.accessibilityTrusted);
    ASSERT_EQ(damaged.reports.size(), 3u);
    EXPECT_NE(damaged.reports[0].find("privacy grants"), std::string::npos) << damaged.reports[0];
    EXPECT_NE(damaged.reports[0].find("not JSON"), std::string::npos) << damaged.reports[0];
  }

  test::TempFolder linked;
  test::TempFolder elsewhere;
  std::ofstream(elsewhere.path() / "privacy.json") << "\xEF\xBB\xBF{\r\n\"screenRecording\": false\r\n}\r\n";
  fs::create_symlink(elsewhere.path() / "privacy.json", linked.path() / sim::SimSystemState::kPrivacyFile);
  {
    KeptRun throughLink(linked.path());
    EXPECT_FALSE(throughLink.desktop.privacy.screenCapture);
    EXPECT_TRUE(throughLink.desktop.accessibilityTrusted);  // not named: the desktop's own
    throughLink.desktop.accessibilityTrusted = false;
    throughLink.desktop.noteKeptStateChanged();
    EXPECT_TRUE(fs::is_symlink(linked.path() / sim::SimSystemState::kPrivacyFile));
    EXPECT_NE(readFile(elsewhere.path() / "privacy.json").find("\"accessibility\":false"), std::string::npos);

    // Where its new copy would be written something else lies: the change cannot be kept.
    const auto blocked = elsewhere.path() / ("privacy.json.new-" + std::to_string(::getpid()));
    fs::create_directory(blocked);
    throughLink.desktop.accessibilityTrusted = true;
    throughLink.desktop.noteKeptStateChanged();
    throughLink.desktop.privacy.screenCapture = true;
    throughLink.desktop.noteKeptStateChanged();
    ASSERT_EQ(throughLink.reports.size(), 1u);
    EXPECT_NE(throughLink.reports[0].find("could not be kept"), std::string::npos) << throughLink.reports[0];
    EXPECT_NE(readFile(elsewhere.path() / "privacy.json").find("\"accessibility\":false"), std::string::npos);
  }
}

}  // namespace
}  // namespace velvix
