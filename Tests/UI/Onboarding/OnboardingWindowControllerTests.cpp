/*
 * Checks the set-up and permissions window held by the application's services, driven through a
 * simulated desktop whose privacy state each test edits before or between calls. The fixture
 * starts every test with Accessibility untrusted, Input Monitoring undetermined and Screen
 * Recording off, so the permission steps begin not done. Tests call show with a mode, read the
 * model's steps, find buttons in the view by object name and click them. They then advance the
 * simulated loop by the controller's refresh or follow interval so that polled state reaches the
 * model and the window. Closing, Done and the shell consent alert are checked against stored
 * preferences and the application's alert list.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "Core/Preferences.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimSafariExtensionSettings.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/Screenshots.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/WholePanels.hpp"
#include "UI/Onboarding/ChromeLoadSteps.hpp"
#include "UI/Onboarding/OnboardingModel.hpp"
#include "UI/Onboarding/OnboardingView.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"

namespace velvix {
namespace {

struct OnboardingTest : ::testing::Test {
  test::TestWorld world;
  // A reference to the controller the world's services already own, not a new one; world is
  // declared first, so it is built before this is bound.
  OnboardingWindowController& setUp = *world.services().onboardingWindow;  // the application's own

  // Runs before each test body, so every test sees the keyboard and capture permissions missing
  // unless it grants them itself.
  OnboardingTest() {
    test::ensureQtApplication();
    world.desktop.accessibilityTrusted = false;
    world.desktop.privacy.listenEvent = platform::ListenEventAccess::undetermined;
    world.desktop.privacy.screenCapture = false;
  }
  // Returns a copy of the step as the model holds it now, so each call sees the latest refresh; an
  // unknown title records a failure and gives a default-constructed step.
  OnboardingStep step(const std::string& title) {
    for (auto& s : setUp.model()->steps())
      if (s.title == title) return s;
    ADD_FAILURE() << "no step " << title;
    return {};
  }
  // Titles in the model's order, so comparing them checks both which steps exist and their order.
  std::vector<std::string> stepTitles() {
    std::vector<std::string> out;
    for (auto& s : setUp.model()->steps()) out.push_back(s.title);
    return out;
  }
};

// Setup lists the six permission steps and then the two extension steps; regrant keeps only the
// six, leaves out the Chrome load steps and their button, and both modes show the restart row with
// screen capture off as the fixture leaves it.
TEST_F(OnboardingTest,
       SetUpShowsEveryStepAndReGrantOnlyThePermissionsWithTheRestartRowWhileRecordingIsMissing) {
  setUp.show(OnboardingMode::setup);
  ASSERT_TRUE(setUp.window());
  EXPECT_EQ(world.desktop.window(setUp.window()->number())->title, "Velvix Setup");
  EXPECT_EQ(setUp.model()->title(), "Set Up Velvix");
  const std::vector<std::string> permissions = {"Accessibility",       "Input Monitoring",
                                                "Safari Automation",   "Chrome Automation",
                                                "Terminal Automation", "Screen Recording (optional)"};
  auto all = permissions;
  all.insert(all.end(), {"Chrome Extension", "Safari Extension"});
  EXPECT_EQ(stepTitles(), all);
  EXPECT_TRUE(setUp.model()->showsLoadSteps());
  EXPECT_TRUE(setUp.model()->showsRestartRow());
  EXPECT_EQ(step("Chrome Extension").detail,
            "Adds live tab tracking for Chrome, Brave, and Edge. Follow the steps below.");

  setUp.show(OnboardingMode::regrant);
  EXPECT_EQ(world.desktop.window(setUp.window()->number())->title, "Velvix Permissions");
  EXPECT_EQ(stepTitles(), permissions);
  EXPECT_FALSE(setUp.model()->showsLoadSteps());
  EXPECT_TRUE(setUp.model()->showsRestartRow());
  // Regrant here is 520 high, the same height contentSize gives regrant when no screen height is
  // known.
  EXPECT_EQ(setUp.frame().height, 520);
  ASSERT_TRUE(setUp.view());
  EXPECT_FALSE(setUp.view()->findChild<QPushButton*>("OnboardingButton:Chrome Extension"));
  EXPECT_FALSE(setUp.view()->findChild<QWidget*>(ChromeLoadSteps::kObjectName));
  auto* restart = setUp.view()->findChild<QWidget*>(OnboardingView::kRestartName);
  ASSERT_TRUE(restart);
  ASSERT_TRUE(restart->findChild<QLabel*>());
  EXPECT_EQ(
      restart->findChild<QLabel*>()->text().toStdString(),
      "Granted it already? Restart here rather than with macOS's \u201cQuit & Reopen\u201d, which won't "
      "reopen a menu-bar app.");
  // rfind from position 0 can only match at the start, so this checks that the subtitle begins
  // with that phrase.
  EXPECT_EQ(setUp.model()->subtitle().rfind("macOS dropped Velvix's permission grants \u2014", 0), 0u);
}

TEST_F(OnboardingTest, StepsTurnDoneWithinOneTickOfTheGrantAndTheirButtonsAskTheSystem) {
  world.launchWithWindows("com.apple.Safari", "Safari", {"Start"});
  world.desktop.privacy.automation["com.apple.Safari"] = -1743;  // denied
  setUp.show(OnboardingMode::setup);
  OnboardingView* view = setUp.view();
  ASSERT_TRUE(view);
  auto* grant = view->findChild<QPushButton*>("OnboardingButton:Accessibility");
  ASSERT_TRUE(grant);
  // Clicking only asks the system, recorded as the first prompt; the grant itself comes later,
  // when the test sets it.
  grant->click();
  EXPECT_EQ(world.desktop.privacy.prompts.front(), "accessibility");

  world.desktop.accessibilityTrusted = true;
  world.desktop.privacy.listenEvent = platform::ListenEventAccess::granted;
  // One refresh interval is enough for both keyboard steps to turn done and for the Accessibility
  // button to leave the view.
  world.loop.advance(OnboardingWindowController::kRefreshInterval);
  EXPECT_TRUE(step("Accessibility").done);
  EXPECT_TRUE(step("Input Monitoring").done);
  EXPECT_FALSE(view->findChild<QPushButton*>("OnboardingButton:Accessibility"));
  EXPECT_FALSE(step("Safari Automation").done);  // denied: the Request button stays
  EXPECT_TRUE(view->findChild<QPushButton*>("OnboardingButton:Safari Automation"));

  world.desktop.privacy.automation["com.apple.Safari"] = 0;  // the user allowed it in System Settings
  world.permissions().requestAutomation(Browser::safari);    // drops the cached statuses
  world.loop.advance(3 * OnboardingWindowController::kRefreshInterval);
  EXPECT_TRUE(step("Safari Automation").done);

  // The step's action opens Safari's extension settings at the app's own extension id, which the
  // simulated settings record.
  step("Safari Extension").action();
  EXPECT_EQ(world.desktop.safariExtensionSettings().shown,
            std::vector<std::string>{OnboardingModel::kSafariExtensionID});
}

// Closing marks onboarding complete only when Accessibility and Input Monitoring are both granted;
// Done marks it complete even with Accessibility withdrawn, and closes the window.
TEST_F(OnboardingTest, ClosingCompletesOnboardingOnlyWithBothKeyboardPermissionsAndDoneAlwaysDoes) {
  setUp.show(OnboardingMode::setup);
  world.desktop.accessibilityTrusted = true;  // Input Monitoring still missing
  setUp.window()->close();
  // After the close the controller holds no window.
  EXPECT_FALSE(setUp.window());
  EXPECT_FALSE(world.preferences().hasCompletedOnboarding.get());

  world.desktop.privacy.listenEvent = platform::ListenEventAccess::granted;
  setUp.show(OnboardingMode::setup);
  setUp.window()->close();
  EXPECT_TRUE(world.preferences().hasCompletedOnboarding.get());

  // Clears the stored flag so Done's effect is seen on its own.
  world.preferences().hasCompletedOnboarding.set(false);
  world.desktop.accessibilityTrusted = false;
  setUp.show(OnboardingMode::setup);
  auto* done = setUp.view()->findChild<QPushButton*>(OnboardingView::kDoneName);
  ASSERT_TRUE(done && done->isDefault());
  done->click();
  EXPECT_TRUE(world.preferences().hasCompletedOnboarding.get());
  EXPECT_FALSE(setUp.window());
}

// The shell consent alert waits for onboarding: after an early close nothing shows even past its
// delay, while Done queues it for a later loop turn, so it appears only after runUntilIdle.
TEST_F(OnboardingTest, ALaterDoneBringsTheShellQuestionAfterAnEarlyClose) {
  auto& app = world.desktop.application();
  TerminalIntegrationInstaller& shell = world.terminalIntegration();
  setUp.show(OnboardingMode::setup);
  // Called while the set-up window is open, as at launch.
  shell.reconcileAtLaunch();
  setUp.window()->close();  // before the permissions: onboarding stays incomplete
  world.loop.advance(TerminalIntegrationInstaller::kConsentDelay + 5);
  EXPECT_TRUE(app.alertsShown.empty());

  setUp.show(OnboardingMode::setup);
  world.loop.advance(5);
  setUp.view()->findChild<QPushButton*>(OnboardingView::kDoneName)->click();
  EXPECT_TRUE(app.alertsShown.empty());  // at a later turn, not from inside the close
  world.loop.runUntilIdle();
  EXPECT_EQ(app.alertsShown, std::vector<std::string>{TerminalIntegrationInstaller::kConsentMessage});
}

// With the extension seen before, the Chrome step counts as done with no browser running, and the
// load steps are left out of both model and view.
TEST_F(OnboardingTest, AnExtensionSeenBeforeWhoseBrowserIsClosedCountsAsInstalledWithoutLoadSteps) {
  world.preferences().chromeExtensionSeen.set(true);
  setUp.show(OnboardingMode::setup);
  EXPECT_TRUE(step("Chrome Extension").done);
  EXPECT_EQ(step("Chrome Extension").detail, "Installed \u2014 the browser isn't running.");
  EXPECT_FALSE(setUp.model()->showsLoadSteps());
  EXPECT_FALSE(setUp.view()->findChild<QWidget*>(ChromeLoadSteps::kObjectName));
}

TEST_F(OnboardingTest, TheWindowIsSizedToTheScreenAndShowingTheSameModeAgainOnlyBringsItForward) {
  // contentSize keeps the width at 560 and takes the height from the given screen height: 560
  // gives 500 in both modes, 2000 caps setup at 700, and no height gives regrant 520.
  EXPECT_EQ(OnboardingWindowController::contentSize(OnboardingMode::setup, 560), (Size{560, 500}));
  EXPECT_EQ(OnboardingWindowController::contentSize(OnboardingMode::regrant, 560), (Size{560, 500}));
  EXPECT_EQ(OnboardingWindowController::contentSize(OnboardingMode::setup, 2000), (Size{560, 700}));
  EXPECT_EQ(OnboardingWindowController::contentSize(OnboardingMode::regrant, std::nullopt), (Size{560, 520}));

  setUp.show(OnboardingMode::setup);
  const auto number = setUp.window()->number();
  // Deactivating first shows that the second show brings the app back to the front with the same
  // window as key.
  world.desktop.application().deactivate();
  setUp.show(OnboardingMode::setup);
  EXPECT_EQ(setUp.window()->number(), number);
  EXPECT_TRUE(world.desktop.application().isActive());
  EXPECT_EQ(world.desktop.application().keyWindow(), number);
}

TEST_F(OnboardingTest, ScreenshotsOfBothModes) {
  world.desktop.accessibilityTrusted = true;
  setUp.show(OnboardingMode::setup);
  setUp.view()->resize(560, 1000);       // the whole list, for looking at it
  QCoreApplication::sendPostedEvents();  // lays the list out at the new width before drawing it
  test::saveScreenshot(*setUp.view(), "onboarding-setup");
  setUp.show(OnboardingMode::regrant);
  test::saveScreenshot(*setUp.view(), "onboarding-regrant");
  EXPECT_EQ(setUp.view()->windowTitle(), "Velvix Permissions");
}

// On the glass the list scrolls on a slim rounded handle alone: no trough, no arrow boxes.
TEST_F(OnboardingTest, TheStepsScrollOnASlimRoundedHandleWithoutArrowBoxes) {
  setUp.show(OnboardingMode::setup);
  // At 400 high the list overflows, so a vertical bar has range.
  setUp.view()->resize(560, 400);
  QCoreApplication::processEvents();
  // If several vertical bars exist, the last one found is used.
  QScrollBar* bar = nullptr;
  for (auto* found : setUp.view()->findChildren<QScrollBar*>())
    if (found->orientation() == Qt::Vertical) bar = found;
  ASSERT_TRUE(bar);
  ASSERT_GT(bar->maximum(), 0);  // the list is longer than its area
  bar->setValue(0);
  EXPECT_LE(bar->width(), 10);
  // Rendered into a cleared transparent image, so any alpha left at a pixel was drawn by the bar.
  QImage drawn(bar->size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  bar->render(&drawn);
  const int middle = bar->width() / 2;
  auto alphaAt = [&](int x, int y) { return qAlpha(drawn.pixel(x, y)); };
  EXPECT_GT(alphaAt(middle, 16), 0);              // the handle, from the top
  EXPECT_LT(alphaAt(2, 2), alphaAt(middle, 16));  // its corner rounded
  int drawnAtTheEnd = 0;                          // nothing at the far end but the glass
  // The bottom 12 rows, where an arrow box or trough end would be drawn; with the value at 0 the
  // handle sits at the top, away from them.
  for (int y = bar->height() - 12; y < bar->height(); ++y)
    for (int x = 0; x < bar->width(); ++x) drawnAtTheEnd += alphaAt(x, y) > 0;
  EXPECT_EQ(drawnAtTheEnd, 0);
}

// Closed on the desktop (the switcher's W), the set-up window closes as with its own close
// button; its panel leaves the screen with it.
TEST_F(OnboardingTest, TheWindowClosesWithItsDesktopWindow) {
  setUp.show(OnboardingMode::setup);
  ASSERT_TRUE(setUp.window() && setUp.view());
  // Closed through the simulated desktop rather than the window object, so the controller learns
  // of it only by following the desktop window.
  world.desktop.closeWindow(setUp.window()->number());
  // Two follow intervals leave room for at least one check after the close.
  world.loop.advance(OnboardingWindowController::kFollowInterval * 2);
  EXPECT_FALSE(setUp.window());
  EXPECT_FALSE(setUp.view());
}

// The set-up window's buttons are drawn dark like the window, not in the toolkit's stock light look.
TEST_F(OnboardingTest, ItsButtonsAreDrawnDark) {
  setUp.show(OnboardingMode::setup);
  ASSERT_TRUE(setUp.view());
  QCoreApplication::processEvents();
  int looked = 0;
  for (QPushButton* button : setUp.view()->findChildren<QPushButton*>()) {
    if (!button->isVisible()) continue;
    ++looked;
    // Samples five pixels in at half height, where the background shows rather than the label; a
    // light, nearly opaque sample there is the stock look.
    const QColor fill = test::renderTransparent(*button).pixelColor(5, button->height() / 2);
    EXPECT_FALSE(fill.alpha() > 200 && fill.lightness() > 160) << button->text().toStdString();
  }
  // More than two visible buttons must be checked, so an empty view cannot pass.
  EXPECT_GT(looked, 2);
}

// The set-up window's cards are whole on the window onto the desktop, at one pixel a point as in
// a smaller window: each button in view inside the window, drawn to its edges, wide enough for
// its label.
TEST_F(OnboardingTest, ItsCardsAreWholeAtOnePixelAPointAndScaled) {
  qt::SimDesktopView desktopWindow(world.desktop);
  desktopWindow.show();
  world.services().placement->fill(&desktopWindow);
  for (const QSize size : {QSize(1440, 900), QSize(864, 540)}) {
    desktopWindow.resize(size);
    // The desktop as it looks before the window appears, for expectWholeButtons to compare
    // against.
    const QImage beneath = test::pictureOf(desktopWindow);
    setUp.show(OnboardingMode::setup);
    ASSERT_TRUE(setUp.window());
    // At each size at least four buttons must pass.
    EXPECT_GE(
        test::expectWholeButtons(desktopWindow, beneath, std::string(OnboardingView::kObjectName) + ".window",
                                 "the set-up window at " + std::to_string(size.width())),
        4);
    // Closed and followed out before the next size, so each size opens a fresh window.
    setUp.window()->close();
    world.loop.advance(OnboardingWindowController::kFollowInterval * 2);
    ASSERT_FALSE(setUp.window());
  }
}

}  // namespace
}  // namespace velvix
