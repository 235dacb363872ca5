/*
 * Drives the menu-bar status item controller against a simulated menu bar and checks the menu's
 * titles, the icon, the tool tip and what each menu choice does. The fixture builds a test world,
 * takes the application's settings and onboarding window controllers from its services, and builds
 * the controller over the world's application, preferences and update checker. The constructor
 * makes sure a Qt application exists, registers the simulated bar with the services, and points
 * the controller's tap check at the tapRunning flag before install. Each test can then flip that
 * flag to change what the next menu opening shows.
 */
#include <gtest/gtest.h>

#include "Core/Preferences.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimMenuBar.hpp"
#include "Platform/Simulated/SimUpdater.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/TestWorld.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"
#include "UI/Panels/StatusItemController.hpp"
#include "UI/Settings/SettingsWindowController.hpp"

namespace velvix {
namespace {

using Icon = StatusItemController::Icon;

// Members are initialised in declaration order, so world, bar, settings, setUp and tapRunning all
// exist before item is built from them.
struct StatusItemTest : ::testing::Test {
  test::TestWorld world;
  sim::SimMenuBar bar;
  // The application's own windows.
  SettingsWindowController& settings = *world.services().settingsWindow;
  OnboardingWindowController& setUp = *world.services().onboardingWindow;
  bool tapRunning = true;
  StatusItemController item{world.desktop.application(), bar,      world.preferences(),
                            world.updateChecker(),       settings, setUp};

  StatusItemTest() {
    test::ensureQtApplication();  // the settings window is made of widgets
    world.services().menuBar = &bar;
    // The controller asks this callback when the menu opens. Because it captures this, a test that
    // changes tapRunning later sees the change at the next opening.
    item.tapEnabled = [this] { return tapRunning; };
    item.install();
  }
  // The visible titles of the menu as it opens now (separators as "-").
  std::vector<std::string> shown() {
    std::vector<std::string> titles;
    // Each call opens the menu again, so the controller refreshes its items before the titles are
    // read. Hidden items are skipped, so the result matches what a person sees.
    for (const auto& i : bar.openStatusMenu()->items)
      if (!i->hidden) titles.push_back(i->separator ? "-" : i->title);
    return titles;
  }
};

TEST_F(StatusItemTest, TheMenuListsEveryItemAndTheWarningShowsUntilTheFirstOpeningFindsTheTapRunning) {
  // install adds exactly one status item. The default image pairs the command symbol with the
  // application's name as its accessibility description.
  ASSERT_EQ(bar.statusItemsInstalled, 1);
  EXPECT_EQ(bar.statusImage, (platform::StatusImage{"command", "Velvix"}));
  // Reading statusMenu's items directly does not open the menu, so the warning item has not yet
  // been hidden by a check of the tap.
  EXPECT_FALSE(bar.statusMenu->items[0]->hidden);  // before the first opening
  EXPECT_EQ(shown(), (std::vector<std::string>{"Enabled", "-", "Settings\u2026", "Setup Assistant\u2026", "-",
                                               "Check for Updates\u2026", "About Velvix", "Quit Velvix"}));
  EXPECT_TRUE(bar.statusMenu->find("Enabled")->checked);
  EXPECT_EQ(platform::keyEquivalentText(*bar.statusMenu->find("Settings\u2026")), "\u2318,");
  EXPECT_EQ(platform::keyEquivalentText(*bar.statusMenu->find("Quit Velvix")), "\u2318Q");

  // The flag only matters at the next opening, which shown() causes; that opening also swaps the
  // image for the triangle and its description.
  tapRunning = false;  // permissions missing: warning line and triangle
  EXPECT_EQ(shown().front(), StatusItemController::kWarningTitle);
  EXPECT_EQ(shown()[1], "-");
  EXPECT_EQ(bar.statusImage->symbol, "exclamationmark.triangle");
  EXPECT_EQ(bar.statusImage->accessibilityDescription, "Velvix \u2014 permissions needed");
}

// setSecureInput builds its text from the process name. The lock icon appears only while
// updateIcon was last told that the tap runs, and the menu line is shown disabled above a
// separator.
TEST_F(StatusItemTest, SecureInputShowsTheLockTheDisabledNoticeAndTheToolTipOnlyWhileTheTapRuns) {
  item.updateIcon(true);
  item.setSecureInput(true, "loginwindow");
  const std::string text =
      "Paused: secure input is on (loginwindow) \u2014 macOS hides keystrokes while a password field has "
      "focus";
  EXPECT_EQ(bar.statusImage->symbol, "lock");
  EXPECT_EQ(bar.statusToolTip, text);
  auto titles = shown();
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles[0], text);
  EXPECT_EQ(titles[1], "-");
  EXPECT_FALSE(bar.statusMenu->find(text)->enabled);

  item.updateIcon(false);  // the triangle wins, the tool tip still explains
  EXPECT_EQ(item.icon(), Icon::warning);
  EXPECT_EQ(bar.statusToolTip, text);

  item.updateIcon(true);
  // A nullopt process clears secure input: the icon goes back to command, and the tool tip is
  // removed entirely rather than set to an empty string.
  item.setSecureInput(false, std::nullopt);
  EXPECT_EQ(bar.statusImage->symbol, "command");
  EXPECT_EQ(bar.statusToolTip, std::nullopt);
  EXPECT_EQ(shown().front(), "Enabled");
  // Without a process name, the parenthesised part is left out of the description.
  EXPECT_EQ(StatusItemController::secureInputDescription(std::nullopt),
            "Paused: secure input is on \u2014 macOS hides keystrokes while a password field has focus");
}

// Each choice flips the stored setting and fires one will-change notice for its key, so two
// choices restore true and count 2. The check mark is read from a fresh opening of the menu.
TEST_F(StatusItemTest, EnabledTogglesTheSettingAndTheCheckMarkFollowsAtTheNextOpening) {
  int changes = 0;
  auto watch = world.preferences().observeWillChange([&](std::string_view key) {
    if (key == "switcherEnabled") ++changes;
  });
  ASSERT_TRUE(bar.chooseStatusItem("Enabled"));
  EXPECT_FALSE(world.preferences().switcherEnabled.get());
  EXPECT_FALSE(bar.openStatusMenu()->find("Enabled")->checked);
  ASSERT_TRUE(bar.chooseStatusItem("Enabled"));
  EXPECT_TRUE(world.preferences().switcherEnabled.get());
  EXPECT_EQ(changes, 2);
}

// The warning item opens onboarding in setup mode until hasCompletedOnboarding is true, and in
// regrant mode after that. The setup item chooses setup mode whatever that setting holds.
TEST_F(StatusItemTest, SetupAlwaysOpensSetUpAndTheWarningOpensReGrantOnceOnboardingWasCompleted) {
  tapRunning = false;
  ASSERT_TRUE(bar.chooseStatusItem(StatusItemController::kWarningTitle));
  EXPECT_EQ(setUp.mode(), OnboardingMode::setup);
  world.preferences().hasCompletedOnboarding.set(true);
  ASSERT_TRUE(bar.chooseStatusItem(StatusItemController::kWarningTitle));
  EXPECT_EQ(setUp.mode(), OnboardingMode::regrant);
  ASSERT_TRUE(bar.chooseStatusItem("Setup Assistant\u2026"));
  EXPECT_EQ(setUp.mode(), OnboardingMode::setup);
  ASSERT_TRUE(bar.chooseStatusItem("Settings\u2026"));
  EXPECT_TRUE(settings.window());
}

// The update check activates the application and counts one framework check, and About shows the
// about panel. Even after the loop runs to idle, neither the settings window nor the onboarding
// window has opened. Quit calls onTerminate exactly once.
TEST_F(StatusItemTest, AboutAndUpdatesActivateTheApplicationAndOpenOnlyTheirOwnPanel) {
  ASSERT_TRUE(bar.chooseStatusItem("Check for Updates\u2026"));
  EXPECT_TRUE(world.desktop.application().isActive());
  EXPECT_EQ(world.updaterFramework().checks, 1);
  ASSERT_TRUE(bar.chooseStatusItem("About Velvix"));
  EXPECT_TRUE(world.desktop.application().aboutPanel());
  world.loop.runUntilIdle();
  EXPECT_FALSE(settings.window());
  EXPECT_FALSE(setUp.window());

  int quits = 0;
  world.desktop.application().onTerminate = [&] { ++quits; };
  ASSERT_TRUE(bar.chooseStatusItem("Quit Velvix"));
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace velvix
