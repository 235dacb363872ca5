/*
 * Exercises the extension installer against a scratch home and resource folder: the fixture places
 * a two-file extension in the resource folder, and the tests check that it is copied whole only
 * into an editor extension folder that already exists. Trees are compared through `contents()` and
 * `names()`, and log lines are read back through `debugLines()`. The tests cover replacing an
 * older velvix version while leaving other extensions, keeping the earlier copy when a copy fails,
 * and re-copying after settings writes only when the switch or the installed copy calls for it.
 * That last case has the copying run on the world's loop.
 */
#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "Support/VSCodeExtensionInstaller.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/UserFiles.hpp"

namespace velvix {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using Installer = VSCodeExtensionInstaller;

// The names in a folder, and every file below a folder with its bytes.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename().string());
  // Sorted so the comparisons do not depend on the order the file system lists entries in.
  std::sort(result.begin(), result.end());
  return result;
}
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = *readFile(entry.path());
  return files;
}

class VSCodeExtensionInstallerTest : public ::testing::Test {
 protected:
  VSCodeExtensionInstallerTest() {
    // Debug logging is switched on so the installer's log lines reach `debugLines()`.
    world.defaults.set("debugLogging", true);
    writeFile(carried() / "package.json", "{\"name\": \"velvix\", \"version\": \"1.0.1\"}");
    writeFile(carried() / "out" / "extension.js", "exports.activate = () => {};");
  }
  fs::path carried() const { return world.resourceFolder.path() / "VSCodeExtension"; }
  fs::path cursor() const { return world.home.path() / ".cursor" / "extensions"; }
  fs::path installed() const { return cursor() / Installer::kFolderName; }

  test::TestWorld world;
  // Declared after `world`, because members are initialised in order and the reference comes from
  // it.
  Installer& installer = world.vscodeExtension();
};

TEST_F(VSCodeExtensionInstallerTest, OnlyExistingEditorsGetAWholeCopyAndOlderVersionsGo) {
  EXPECT_FALSE(installer.install());  // no editor: nothing is written
  EXPECT_FALSE(fs::exists(world.home.path() / ".vscode"));

  // An older velvix folder with a nested subfolder, which is expected to go, and another vendor's
  // extension, which is expected to stay.
  fs::create_directories(cursor() / "velvix.velvix-1.0.0" / "old");
  fs::create_directories(cursor() / "someone.else-2.0.0");
  EXPECT_TRUE(installer.install());
  EXPECT_TRUE(installer.isInstalled());
  EXPECT_EQ(installer.targets(), std::vector<fs::path>{cursor()});
  EXPECT_EQ(contents(installed()), contents(carried()));
  EXPECT_EQ(names(cursor()), (std::vector<std::string>{"someone.else-2.0.0", Installer::kFolderName}));
  EXPECT_EQ(world.debugLines().back(), "vscode extension installed at " + installed().string());

  installer.uninstall();
  EXPECT_FALSE(installer.isInstalled());
  EXPECT_EQ(names(cursor()), std::vector<std::string>{"someone.else-2.0.0"});
}

TEST_F(VSCodeExtensionInstallerTest, AFailedCopyLeavesTheEarlierCopyInPlace) {
  fs::create_directories(cursor());
  ASSERT_TRUE(installer.install());
  const auto before = contents(installed());
  writeFile(carried() / "out" / "extension.js", "exports.activate = () => { /* newer */ };");
  {
    // A folder that cannot be written makes the copy fail. The test is skipped where locking is
    // impossible.
    test::LockedFolder locked(cursor());
    if (!locked.ok()) GTEST_SKIP() << "this file system cannot lock a folder";
    EXPECT_FALSE(installer.install());
  }
  EXPECT_EQ(contents(installed()), before);
  // No partial or temporary folder is left beside the earlier copy.
  EXPECT_EQ(names(cursor()), std::vector<std::string>{Installer::kFolderName});
  EXPECT_TRUE(world.debugLines().back().starts_with("vscode extension install failed at " +
                                                    installed().string() + ": "));
  ASSERT_TRUE(installer.install());  // later, the newer copy replaces it whole
  EXPECT_EQ(contents(installed()), contents(carried()));
  EXPECT_EQ(names(cursor()), std::vector<std::string>{Installer::kFolderName});
}

TEST_F(VSCodeExtensionInstallerTest, SettingsWritesCopyAgainOnlyWhenTheSwitchOrTheCopyNeedsIt) {
  fs::create_directories(cursor());
  Preferences& p = world.preferences();
  // The copying runs away from the loop; its turns come as the loop goes on.
  auto settle = [&] { world.loop.runUntilIdle(); };
  installer.reconcileAtLaunch();
  settle();
  EXPECT_FALSE(installer.isInstalled());  // off until switched on

  p.vscodeTabsEnabled.set(true);
  settle();
  ASSERT_TRUE(installer.isInstalled());
  // The inode is recorded so that a recopy, which replaces the file, would show up as a different
  // inode.
  const auto inode = test::inodeOf(installed() / "package.json");
  p.excludedBundleIDs.set({"com.example.a"});  // the exclusion field, one keystroke
  p.excludedBundleIDs.set({"com.example.ab"});
  settle();
  EXPECT_EQ(test::inodeOf(installed() / "package.json"), inode);

  // The copy no longer matches the carried one, so the next settings write copies again.
  writeFile(installed() / "package.json", "{}");  // out of date
  p.excludedBundleIDs.set({});
  settle();
  EXPECT_EQ(contents(installed()), contents(carried()));
  fs::remove_all(installed());  // missing
  p.showThumbnails.set(false);
  settle();
  EXPECT_EQ(contents(installed()), contents(carried()));

  p.vscodeTabsEnabled.set(false);
  settle();
  EXPECT_FALSE(fs::exists(installed()));
}

}  // namespace
}  // namespace velvix
