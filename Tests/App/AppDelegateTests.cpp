/*
 * Checks how AppDelegate runs a launch and a quit on the simulated desktop. It covers the chord
 * being taken at launch and given back at terminate, a failing launch step ending the run, and
 * older copies with the program's bundle identifier being waited for up to a deadline. It also
 * covers the user's files being reconciled, with consent questions held back until the set-up
 * window closes. Time passes only on the world's loop, so every wait shows up in loop.elapsed and
 * not in wall time. Most tests drive a delegate directly; the AppWorld tests launch the whole
 * application.
 */
#include <algorithm>
#include <filesystem>
#include <new>

#include <gtest/gtest.h>

#include "App/AppDelegate.hpp"
#include "Input/EventTap.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Platform/WindowServer.hpp"
#include "Support/AppIdentity.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "Support/VSCodeKeybindingsInstaller.hpp"
#include "TestSupport/AppWorld.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/UserFiles.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"

namespace velvix {
namespace {

using test::TestWorld;

TEST(AppDelegate, ARunBeginsWithLaunchedTakesTheChordAndEndsWithQuit) {
  TestWorld world;
  AppDelegate delegate(world.services());
  delegate.applicationDidFinishLaunching();
  // While it runs, the launch holds exactly one activity, named kNoNapReason.
  EXPECT_EQ(world.desktop.activeActivities(), std::vector<std::string>{AppDelegate::kNoNapReason});
  ASSERT_TRUE(delegate.eventTap() && delegate.eventTap()->hasTap());
  EXPECT_EQ(delegate.statusItem().icon(), StatusItemController::Icon::healthy);
  // Symbolic hot key 1 is off while the program holds the chord and is on again after
  // applicationWillTerminate.
  EXPECT_FALSE(world.desktop.symbolicHotKeys().isEnabled(1));
  delegate.applicationWillTerminate();
  EXPECT_TRUE(world.desktop.symbolicHotKeys().isEnabled(1));
  auto lines = world.healthLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "launched");
  EXPECT_EQ(lines.back(), "quit");
}

// Memory runs out at a launch step after the chord was taken (the window list read to seed the
// thumbnails): the launch ends there and says why, and the run quits as the system would have it
// quit, handing Command-Tab back, with a failure status for the process.
TEST(AppDelegate, ALaunchStepThatFailsAfterTheChordWasTakenEndsTheRunAndHandsItBack) {
  // Every call is passed through to the world's window server except windowList, which throws
  // bad_alloc once hot key 1 is off. It reads the hot keys on each call, so window lists taken
  // before the chord was taken still succeed.
  struct RunningOutOfMemory final : platform::WindowServer {
    explicit RunningOutOfMemory(const platform::WindowServer& inner, const sim::SimSymbolicHotKeys& keys)
        : inner(inner), keys(keys) {}
    std::optional<platform::WindowRows> windowList(std::uint32_t options) const override {
      if (!keys.isEnabled(1)) throw std::bad_alloc();  // once the program owns the chord
      return inner.windowList(options);
    }
    int mainConnection() const override { return inner.mainConnection(); }
    std::optional<nlohmann::json> managedDisplaySpaces(int connection) const override {
      return inner.managedDisplaySpaces(connection);
    }
    std::optional<nlohmann::json> spacesForWindows(int connection, std::uint32_t mask,
                                                   const std::vector<std::int64_t>& numbers) const override {
      return inner.spacesForWindows(connection, mask, numbers);
    }
    const platform::WindowServer& inner;
    const sim::SimSymbolicHotKeys& keys;
  };
  test::AppWorld world;
  world.launchApp("com.example.notes", "Notes", {"Ideas"});
  RunningOutOfMemory windowServer(world.desktop.windowServer(), world.desktop.symbolicHotKeys());
  // The wrapper must be in the options before launch, so that the launch reads windows through it.
  world.options.windowServer = &windowServer;
  world.launch();
  ASSERT_TRUE(world.app->launchFailure());
  EXPECT_TRUE(world.app->hasTerminated());
  // The failed launch leaves exit status 1, and both hot keys are on again.
  EXPECT_EQ(world.app->exitStatus(), 1);
  EXPECT_TRUE(world.desktop.symbolicHotKeys().isEnabled(1) && world.desktop.symbolicHotKeys().isEnabled(2));
  const auto lines = world.healthLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "launch failed: memory ran out; quitting"), lines.end());
  EXPECT_EQ(lines.back(), "quit");
}

TEST(AppDelegate, OlderCopyThatQuitsIsWaitedForThenTheLaunchGoesOn) {
  TestWorld world;
  // An older copy with the program's own bundle identifier, which takes 0.3 s to quit once it is
  // asked.
  auto old =
      world.desktop.launch({.bundleID = AppIdentity::kBundleIdentifier, .name = "Velvix", .quitDelay = 0.3});
  AppDelegate delegate(world.services());
  const double before = world.loop.elapsed();
  delegate.applicationDidFinishLaunching();
  EXPECT_TRUE(world.desktop.workspace().isTerminated(old));
  const double waited = world.loop.elapsed() - before;
  EXPECT_GE(waited, 0.3);
  // The wait is polled in slices of kOtherInstancesPollSlice, so it lasts at least 0.3 s and at
  // most one slice longer; 1e-9 absorbs rounding.
  EXPECT_LT(waited, 0.3 + AppDelegate::kOtherInstancesPollSlice + 1e-9);
  // The delegate's own process is never among the copies it asks to quit.
  EXPECT_FALSE(world.desktop.workspace().isTerminated(world.desktop.selfPid()));
}

TEST(AppDelegate, OlderCopyThatIgnoresTerminationIsLeftRunningAfterTwoSeconds) {
  TestWorld world;
  auto stubborn = world.desktop.launch(
      {.bundleID = AppIdentity::kBundleIdentifier, .name = "Velvix", .ignoresTermination = true});
  AppDelegate delegate(world.services());
  const double before = world.loop.elapsed();
  delegate.applicationDidFinishLaunching();
  // A copy that ignores termination is waited for until kOtherInstancesDeadline, within 0.05 s,
  // and is then left running.
  EXPECT_NEAR(world.loop.elapsed() - before, AppDelegate::kOtherInstancesDeadline, 0.05 + 1e-9);
  EXPECT_FALSE(world.desktop.workspace().isTerminated(stubborn));
  EXPECT_EQ(world.desktop.activeActivities().size(), 1u);  // the launch went on
}

TEST(AppDelegate, UnrelatedApplicationsAndBundlesWithoutIdentifierAreLeftAlone) {
  TestWorld world;
  auto other = world.desktop.launch({.bundleID = "com.example.other", .name = "Other"});
  // With its own bundle identifier cleared, the program matches no other copy. The nameless
  // application has an empty identifier, so it matches nothing either.
  world.desktop.app(world.desktop.selfPid())->bundleID.reset();
  auto nameless = world.desktop.launch({.bundleID = "", .name = "No identifier"});
  AppDelegate delegate(world.services());
  delegate.applicationDidFinishLaunching();
  // Elapsed stays exactly 0.0: no wait began at all.
  EXPECT_EQ(world.loop.elapsed(), 0.0);
  EXPECT_FALSE(world.desktop.workspace().isTerminated(other));
  EXPECT_FALSE(world.desktop.workspace().isTerminated(nameless));
}

TEST(AppDelegate, LaunchReconcilesTheUsersFilesAndAsksForConsentOnlyOnceTheSetUpWindowIsClosed) {
  TestWorld world;
  const auto home = world.home.path();
  // The setup gives a .zshrc with one line of its own and another person's VS Code extension. It
  // also gives a Code/User folder with no keybindings.json and the extension's package.json in the
  // resources.
  test::writeFile(home / ".zshrc", "export A=1\n");
  test::writeFile(home / ".vscode" / "extensions" / "someone.else-1.0" / "package.json", "{}");
  std::filesystem::create_directories(home / "Library" / "Application Support" / "Code" / "User");
  test::writeFile(world.resourceFolder.path() / "VSCodeExtension" / "package.json", "{}");
  world.preferences().hasCompletedOnboarding.set(true);
  world.preferences().vscodeTabsEnabled.set(true);
  world.desktop.privacy.listenEvent = platform::ListenEventAccess::denied;  // the set-up window opens
  OnboardingWindowController& setUp = *world.services().onboardingWindow;   // the application's own
  auto& app = world.desktop.application();
  app.alertAnswer = 1;  // "Not Now" to the editor keys

  AppDelegate delegate(world.services());
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(setUp.window());
  // Ten seconds on the loop with the set-up window still open.
  world.loop.advance(10);
  // The copy is made away from the loop, and in place by the time the loop has turned.
  EXPECT_TRUE(
      std::filesystem::exists(home / ".vscode" / "extensions" / "velvix.velvix-1.0.1" / "package.json"));
  // No consent question is asked while the set-up window is open.
  EXPECT_TRUE(app.alertsShown.empty());

  setUp.window()->close();
  // One second after the window closes, both questions have been asked: the editor keys first,
  // then the terminal.
  world.loop.advance(1);
  EXPECT_EQ(app.alertsShown, (std::vector<std::string>{VSCodeKeybindingsInstaller::kConsentMessage,
                                                       TerminalIntegrationInstaller::kConsentMessage}));
  // Answering 0 is Allow for the pending terminal question. So .zshrc gains the fenced block,
  // while keybindings.json stays unwritten after the earlier Not Now.
  app.answerAlert(0);
  world.loop.runUntilIdle();
  // The file keeps its own line, then gets a blank line, then the opening fence, the source line
  // and the closing fence, each ending in a newline.
  EXPECT_EQ(test::readFile(home / ".zshrc"), std::string("export A=1\n\n") +
                                                 TerminalIntegrationInstaller::kOpeningFence + "\n" +
                                                 TerminalIntegrationInstaller::kSourceLine + "\n" +
                                                 TerminalIntegrationInstaller::kClosingFence + "\n");
  EXPECT_FALSE(std::filesystem::exists(home / "Library" / "Application Support" / "Code" / "User" /
                                       "keybindings.json"));
}

// A quit that arrives while the launch waits for an older copy ends the run there: the rest of the
// launch never runs, so Command-Tab is never taken, and "quit" stays the last line.
TEST(AppDelegate, AQuitDuringTheWaitForAnOlderCopyIsFinal) {
  test::AppWorld w;
  w.desktop.launch(
      {.bundleID = AppIdentity::kBundleIdentifier, .name = "Velvix", .ignoresTermination = true});
  // The timer is held for the whole test. beforeLaunch arms it to terminate 0.3 s into a launch
  // that waits on a copy that ignores termination.
  platform::Timer quit;
  w.beforeLaunch = [&](Services& s) { quit = s.loop->after(0.3, [&] { w.app->terminate(); }); };
  w.launch();
  // Pausing for two tap-retry intervals gives the launch time to take the chord, if it ever went
  // on.
  w.pause(AppDelegate::kTapRetryInterval * 2);
  EXPECT_TRUE(w.app->hasTerminated());
  // With no event tap, no activity and hot key 1 still on, the chord was never taken.
  EXPECT_EQ(w.app->delegate().eventTap(), nullptr);
  EXPECT_TRUE(w.desktop.activeActivities().empty());
  EXPECT_TRUE(w.desktop.symbolicHotKeys().isEnabled(1));
  const auto lines = w.healthLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "quit");
  // Exactly one "quit" line is logged, so the interrupted launch did not quit a second time.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "quit"), 1);
}

}  // namespace
}  // namespace velvix
