// The settings window: one at a time, a fresh one (on the Appearance tab) after closing, closed
// with its desktop window, ticking every 2 seconds, and a picture of each pane.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/Screenshots.hpp"
#include "TestSupport/SettingsCollaborators.hpp"
#include "TestSupport/TestWorld.hpp"
#include "UI/Settings/SettingsPane.hpp"
#include "UI/Settings/SettingsTab.hpp"
#include "UI/Settings/SettingsView.hpp"
#include "UI/Settings/SettingsWindowController.hpp"

namespace velvix {
namespace {

// The Qt application is made once for the whole suite, while each test gets its own TestWorld;
// asking it for its services in SetUp builds them before any test body runs.
class SettingsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureQtApplication(); }
  void SetUp() override { world.services(); }
  test::TestWorld world;
};

TEST_F(SettingsWindowTest, ShowingTwiceMakesOneWindowAndAfterClosingAFreshOneOpensOnAppearance) {
  // Going through the services' own controller tests the one instance the program shows, so a
  // second show() can be checked against the first.
  SettingsWindowController& controller = *world.services().settingsWindow;  // the application's own
  controller.show();
  AppWindow* first = controller.window();
  ASSERT_NE(first, nullptr);
  // The desktop window number identifies the window: it should stay the same across a repeated
  // show() and change once the window has been closed.
  const std::int64_t number = first->number();
  EXPECT_EQ(world.desktop.window(number)->title, "Velvix Settings");
  EXPECT_DOUBLE_EQ(world.desktop.window(number)->bounds.width, 820);
  EXPECT_DOUBLE_EQ(world.desktop.window(number)->bounds.height, 660);
  EXPECT_TRUE(controller.isShownOnDisplay());
  // Changing the tab before showing again tells reuse apart from rebuilding, since a rebuilt view
  // would start on Appearance again.
  controller.view()->selectTab(SettingsTab::general);
  controller.show();
  EXPECT_EQ(controller.window()->number(), number);
  EXPECT_EQ(controller.view()->tab(), SettingsTab::general);  // kept

  // Command-W on the desktop closes it; the shown window follows.
  first->close();
  // The controller notices a close from the desktop only on its follow timer, so the loop must
  // pass one kFollowInterval before the window and the shown state can read as gone.
  world.loop.advance(SettingsWindowController::kFollowInterval);
  EXPECT_EQ(controller.window(), nullptr);
  EXPECT_FALSE(controller.isShownOnDisplay());
  controller.show();
  ASSERT_NE(controller.window(), nullptr);
  EXPECT_NE(controller.window()->number(), number);
  // A window made after a close starts again on Appearance, unlike the reused one above, which
  // kept General.
  EXPECT_EQ(controller.view()->tab(), SettingsTab::appearance);

  // Its title bar's close button forgets it as well.
  const std::int64_t second = controller.window()->number();
  controller.windowWillClose();
  // Running the loop until idle lets the close finish, so both the desktop window and the
  // controller's view are gone by the checks.
  world.loop.runUntilIdle();
  EXPECT_EQ(world.desktop.window(second), nullptr);
  EXPECT_EQ(controller.view(), nullptr);
}

TEST_F(SettingsWindowTest, TheTickRefreshesStatusesAndChecksAutomationOnlyForRunningBrowsers) {
  SettingsView view(test::settingsCollaborators(world));
  // Each kTickInterval of loop time is one tick: after one, refreshTick is 1, and with no browser
  // running no automation query is made.
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_EQ(view.state().refreshTick, 1);
  EXPECT_EQ(world.desktop.privacy.automationQueries, 0);  // no browser runs

  world.launchWithWindows("com.google.Chrome", "Google Chrome", {"Docs"});
  world.desktop.privacy.automationLatency = 10;  // still in flight at the next tick
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_EQ(world.desktop.privacy.automationQueries, 1);
  // The query from the last tick is still pending, so this tick starts no second one; refreshTick
  // still counts every tick, reaching 3.
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_EQ(world.desktop.privacy.automationQueries, 1);
  EXPECT_EQ(view.state().refreshTick, 3);

  // Withdrawing the screen-capture grant shows up in the view's state at the next tick.
  world.desktop.privacy.screenCapture = false;
  world.loop.advance(SettingsView::kTickInterval);
  EXPECT_FALSE(view.state().screenRecordingGranted);
}

TEST_F(SettingsWindowTest, SwitchingPreviewsOnWithTheGrantSeedsThumbnailsAndClickingATabShowsItsPane) {
  // Thumbnails start off so that switching them on later is a change the view reacts to.
  world.preferences().showThumbnails.set(false);
  world.launchWithWindows("com.example.notes", "Notes", {"Ideas"});
  SettingsView view(test::settingsCollaborators(world));
  view.show();
  // The count is taken after show(), so the check below covers only URLs opened by switching
  // previews on.
  const auto opened = world.desktop.openedURLs.size();
  world.preferences().showThumbnails.set(true);
  world.loop.advance(1.0);
  EXPECT_EQ(world.desktop.openedURLs.size(), opened);  // granted: nothing asked
  EXPECT_GT(world.thumbnails().count(), 0u);           // the visible windows were captured

  // Each tab button is found by its object name, "settings.tab." followed by the tab's name.
  QTest::mouseClick(view.findChild<QAbstractButton*>("settings.tab.terminal"), Qt::LeftButton);
  EXPECT_EQ(view.tab(), SettingsTab::terminal);
  EXPECT_EQ(view.pane()->objectName(), "settings.pane.terminal");
}

TEST_F(SettingsWindowTest, EveryPaneRendersIntoAPicture) {
  world.preferences().showThumbnails.set(true);
  world.desktop.privacy.screenCapture = false;
  SettingsView view(test::settingsCollaborators(world));
  // The view is drawn at its ideal size, so every saved picture has the same size.
  view.resize(SettingsView::kIdealWidth, SettingsView::kIdealHeight);
  view.show();
  for (SettingsTab tab : settingsTabs::kAll) {
    view.selectTab(tab);
    // Processing events lays out the newly selected pane before it is drawn.
    QApplication::processEvents();
    const QImage picture = test::renderTransparent(view);
    ASSERT_FALSE(picture.isNull());
    // Not blank: many distinct colours (text, controls, cards).
    std::set<QRgb> colours;
    // Looking at every third pixel along each axis checks about a ninth of the pixels, which is
    // enough to count colours.
    for (int y = 0; y < picture.height(); y += 3)
      for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 50u) << settingsTabs::rawValue(tab);
    test::saveScreenshot(view, "settings-" + std::string(settingsTabs::rawValue(tab)));
  }
}

// Every push button and closed picker of the settings window is drawn dark like the window, not
// in the toolkit's stock light look.
TEST_F(SettingsWindowTest, ButtonsAndPickersAreDrawnDark) {
  // The real controller's window is used, so its controls are drawn with the window's own styling.
  SettingsWindowController& controller = *world.services().settingsWindow;
  controller.show();
  int looked = 0;
  for (SettingsTab tab :
       {SettingsTab::appearance, SettingsTab::controls, SettingsTab::terminal, SettingsTab::general}) {
    controller.view()->selectTab(tab);
    QApplication::processEvents();
    for (QWidget* control : controller.view()->findChildren<QWidget*>()) {
      // Only visible push buttons and combo boxes are checked; every other widget is skipped.
      if (!control->isVisible() ||
          !(qobject_cast<QPushButton*>(control) || qobject_cast<QComboBox*>(control)))
        continue;
      ++looked;
      // The pixel five points in from the left edge, at half the control's height, lies inside its
      // fill.
      const QColor fill = test::renderTransparent(*control).pixelColor(5, control->height() / 2);
      // A fill that is both nearly opaque (alpha over 200) and light (lightness over 160) fails,
      // since that is the stock light look; a dark or clear fill passes.
      EXPECT_FALSE(fill.alpha() > 200 && fill.lightness() > 160) << control->objectName().toStdString();
    }
  }
  // More than three controls must have been checked, so the test cannot pass by finding none.
  EXPECT_GT(looked, 3);
}

}  // namespace
}  // namespace velvix
