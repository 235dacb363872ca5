/*
 * Drives the HUD controller through a simulated world (screens, pointer, preferences, thumbnail
 * cache, screen capture and a main loop whose clock the tests advance by hand) and checks what it
 * puts in the model and on screen. The fixture builds application or window entries and shows
 * them. Each test then reads the fitted icon size, rows, cell widths and frozen stills from the
 * model, and the panel frame from the controller. Timers such as the frost's keep-alive only fire
 * when `scene.world.loop.advance` is called, so hide/advance/show sequences test them. The model
 * keeps its item list after a hide, so assertions on it stay valid then.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "Platform/Simulated/SimScreenCapture.hpp"
#include "Platform/Simulated/SimScreens.hpp"
#include "TestSupport/HUDScene.hpp"
#include "TestSupport/TempFolder.hpp"
#include "UI/Glass/FrostBackdropView.hpp"

namespace velvix {
namespace {

using Rows = HUDMetrics::Rows;

class HUDControllerTest : public ::testing::Test {
 protected:
  // Each entry gets its own bundle ID suffixed with its index, so the list holds `count` distinct
  // applications titled "App 0", "App 1" and so on.
  std::vector<SwitchableItem> applications(int count) {
    std::vector<SwitchableItem> items;
    for (int i = 0; i < count; ++i)
      items.push_back(scene.application("com.example.app" + std::to_string(i), "App " + std::to_string(i)));
    return items;
  }
  // Every window belongs to one editor application and is 800 × 500, an aspect of 1.6. At the
  // comfortable thumbnail size of 172 the still is 181 high, so each cell is round(181 × 1.6) =
  // round(289.6) = 290 wide, as the grid test expects.
  std::vector<SwitchableItem> windows(int count) {
    std::vector<SwitchableItem> items;
    for (int i = 0; i < count; ++i)
      items.push_back(scene.window("com.example.editor", "Editor", "Document " + std::to_string(i),
                                   {.size = {800, 500}}));
    return items;
  }
  HUDModel& model() { return scene.hud().model(); }
  // `display` is a position in the screens list, not a display id; `at` throws on a position past
  // the end.
  Rect visibleFrame(std::size_t display) {
    return scene.world.desktop.screens().screens().at(display).visibleFrame;
  }

  // A fresh scene per test, so preferences, displays and caches set by one test never reach the
  // next.
  test::HUDScene scene;
};

TEST_F(HUDControllerTest, ASingleIconGetsThePresetsLargestSizeCentredBelowTheMiddle) {
  // Turning thumbnails off puts the HUD in icon mode, so the size comes from the icon-row fit: one
  // comfortable icon gets that preset's cap of 132 and a 202 × 221 panel.
  scene.world.preferences().showThumbnails.set(false);
  scene.show(applications(1), 0);
  EXPECT_EQ(model().fittedIconSize(), 132);
  const Rect frame = *scene.hud().panelFrame();
  EXPECT_EQ(frame.size(), (Size{202, 221}));
  const Rect visible = visibleFrame(0);
  EXPECT_NEAR(frame.midX(), visible.midX(), 0.5);
  // The panel's centre sits `kCentreDrop` of the visible height away from the visible frame's
  // centre, to within half a point of rounding.
  EXPECT_NEAR(frame.midY(), visible.midY() + HUDController::kCentreDrop * visible.height, 0.5);
  EXPECT_TRUE(scene.hud().isVisible());
  EXPECT_TRUE(scene.hud().panelContains({frame.midX(), frame.midY()}));
  // One point left of the frame's edge lies outside the panel, so `panelContains` follows the
  // frame exactly.
  EXPECT_FALSE(scene.hud().panelContains({frame.x - 1, frame.midY()}));
}

TEST_F(HUDControllerTest, ALongListShrinksTheIconsToFitOneRow) {
  scene.world.preferences().showThumbnails.set(false);
  scene.show(applications(40), 3);
  // Forty icons need the icon size cut to 32 on one row; the panel is 85 high instead of 70 so the
  // title strip still fits an 11-point line.
  EXPECT_EQ(model().fittedIconSize(), 32);
  EXPECT_EQ(scene.hud().panelFrame()->size(), (Size{1353, 85}));  // room for a legible title
  // Icon mode lays entries out as one uniform row and keeps no row list.
  EXPECT_TRUE(model().rows().empty());
  EXPECT_EQ(model().selectedIndex(), 3);
}

TEST_F(HUDControllerTest, ThePanelOpensOnTheScreenUnderThePointer) {
  // The second display spans x 1440 to 3360 and y −200 to 880, so the pointer at (2000, 300) lies
  // on it and the panel must centre on screens()[1].
  scene.world.desktop.addDisplay({.id = 2, .frame = {1440, -200, 1920, 1080}});
  scene.world.desktop.movePointer({2000, 300});
  scene.world.preferences().showThumbnails.set(false);
  scene.show(applications(3), 0);
  const Rect frame = *scene.hud().panelFrame();
  const Rect visible = visibleFrame(1);
  EXPECT_NEAR(frame.midX(), visible.midX(), 0.5);
  // The intersection equals the frame only when the whole panel lies inside the visible frame.
  EXPECT_EQ(visible.intersection(frame), frame);
  // The pointer off every screen: the first screen.
  scene.world.desktop.movePointer({-500, -500});
  scene.hud().show(shareItems(applications(3)), 0);
  EXPECT_NEAR(scene.hud().panelFrame()->midX(), visibleFrame(0).midX(), 0.5);
}

TEST_F(HUDControllerTest, ThumbnailsAreFittedIntoAGridWithWidthsAndStillsFrozenForTheList) {
  auto items = windows(6);
  // Thumbnails stay on here, so six windows pack into rows of four and two.
  scene.show(items, 1);
  ASSERT_TRUE(model().usesThumbnails());
  EXPECT_EQ(model().fittedIconSize(), 172);
  EXPECT_EQ(model().rows(), (Rows{{0, 1, 2, 3}, {4, 5}}));
  EXPECT_EQ(model().cellWidths(), std::vector<double>(6, 290));
  EXPECT_EQ(scene.hud().panelFrame()->size(), (Size{1301, 540}));
  ASSERT_EQ(model().cellThumbs().size(), 6u);
  EXPECT_TRUE(model().cellThumbs()[5].has_value());

  // The cache changing under the open HUD changes nothing it shows.
  scene.world.thumbnails().remove(items[5].id);
  EXPECT_TRUE(model().cellThumbs()[5].has_value());

  // The next show has the cache as it is then: a still let go is not in it, one taken since is.
  scene.hud().hide();
  // Created without a still, so the next show has no picture for cell 6.
  items.push_back(scene.window("com.example.editor", "Editor", "Later", {.still = false}));
  scene.show(items, 1);
  EXPECT_FALSE(model().cellThumbs()[6].has_value());
  scene.hud().hide();
  // Taking a still while the HUD is hidden puts it in the cache, and the next show picks it up;
  // cell 5's removal from earlier now shows too.
  scene.capture(*items[6].windowNumber, *items[6].pid, items[6].id);
  scene.show(items, 1);
  EXPECT_TRUE(model().cellThumbs()[6].has_value());
  EXPECT_FALSE(model().cellThumbs()[5].has_value());
}

TEST_F(HUDControllerTest, TheFirstEntrysWindowStreamsIntoItsCellUntilTheHUDHides) {
  auto items = windows(3);
  // The selection is entry 2, yet the live stream belongs to the first entry.
  scene.show(items, 2);
  EXPECT_EQ(model().liveItemID(), items[0].id);
  ASSERT_TRUE(model().liveFrame().has_value());
  EXPECT_LE(model().liveFrame()->pointWidth(), HUDController::kLivePreviewWidth);
  // Exactly one capture stream runs for the one live cell.
  EXPECT_EQ(scene.world.desktop.screenCapture().runningStreams(), 1);
  // Kept no larger than its cell draws it (a frame fills the cell's picture, which is as wide as
  // the cell), not at the stream's size.
  EXPECT_LE(model().liveFrame()->pixelWidth(), model().cellWidths()[0] + 1);  // the bar draws at 1x here

  // Moving the selection and letting half a second pass must not restart or move the stream.
  model().setSelectedIndex(1);  // stepping the selection leaves the stream alone
  scene.world.loop.advance(0.5);
  EXPECT_EQ(model().liveItemID(), items[0].id);

  // Hiding must stop the stream and clear both live fields; leaving them would keep a stream
  // running behind a hidden panel.
  scene.hud().hide();
  EXPECT_FALSE(scene.hud().isVisible());
  EXPECT_EQ(model().liveFrame(), std::nullopt);
  EXPECT_EQ(model().liveItemID(), std::nullopt);
  EXPECT_EQ(scene.world.desktop.screenCapture().runningStreams(), 0);
  EXPECT_EQ(model().items().size(), 3u);  // the list stays in the model
}

TEST_F(HUDControllerTest, TheHiddenFrostLetsItsPictureGoAfterAWhileNotAtOnce) {
  scene.show(applications(3), 1);
  FrostBackdropView* frost = nullptr;
  // The first top-level widget that holds a frost view is taken; later widgets are skipped once
  // one is found.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!frost) frost = top->findChild<FrostBackdropView*>();
  ASSERT_NE(frost, nullptr);
  // Drawing the panel at scale 1 makes the frost build its layer; `builds` counts the builds so
  // far.
  scene.hud().snapshot(1.0);
  const std::uint64_t builds = frost->layerBuilds();
  ASSERT_TRUE(frost->holdsLayer());
  // A quick chord again over the same desktop draws the frost from what it kept.
  scene.hud().hide();
  // Half the keep time is still inside the window, so the reshow must reuse the kept layer and the
  // count stays the same.
  scene.world.loop.advance(HUDController::kFrostKeptAfterHide / 2);
  scene.show(applications(3), 1);
  scene.hud().snapshot(1.0);
  EXPECT_EQ(frost->layerBuilds(), builds);
  // Hidden long enough, it holds nothing; shown again, it draws the frost anew.
  scene.hud().hide();
  // Past the keep time the layer is released, and the next draw builds it exactly once more.
  scene.world.loop.advance(HUDController::kFrostKeptAfterHide + 0.1);
  EXPECT_FALSE(frost->holdsLayer());
  scene.show(applications(3), 1);
  scene.hud().snapshot(1.0);
  EXPECT_TRUE(frost->holdsLayer());
  EXPECT_EQ(frost->layerBuilds(), builds + 1);
}

// During the reveal delay the HUD is laid out and its frost made, so the show only draws cells; a
// chord that ends before the show lets the prepared picture go as a hidden HUD does.
TEST_F(HUDControllerTest, APreparedHUDShowsWithItsFrostAlreadyMade) {
  // `prepare` lays out and builds the frost without making the panel visible.
  scene.hud().prepare(shareItems(applications(3)), 1);
  FrostBackdropView* frost = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!frost) frost = top->findChild<FrostBackdropView*>();
  ASSERT_NE(frost, nullptr);
  EXPECT_FALSE(scene.hud().isVisible());
  ASSERT_TRUE(frost->holdsLayer());
  const std::uint64_t builds = frost->layerBuilds();
  scene.show(applications(3), 1);
  scene.hud().snapshot(1.0);
  EXPECT_EQ(frost->layerBuilds(), builds);

  // A list that changed after the prepare is laid out again.
  const Rect preparedFrame = *scene.hud().panelFrame();
  scene.hud().hide();
  scene.hud().prepare(shareItems(applications(3)), 1);
  // Six entries are shown after preparing three; the wider panel proves the layout was redone for
  // the new list rather than reused.
  scene.show(applications(6), 4);
  EXPECT_EQ(model().items().size(), 6u);
  EXPECT_EQ(model().selectedIndex(), 4);
  EXPECT_GT(scene.hud().panelFrame()->width, preparedFrame.width);

  scene.hud().hide();
  scene.hud().prepare(shareItems(applications(3)), 1);
  // A prepare followed by a hide with no show in between still releases the layer once the keep
  // time has passed.
  scene.hud().hide();
  scene.world.loop.advance(HUDController::kFrostKeptAfterHide + 0.1);
  EXPECT_FALSE(frost->holdsLayer());
}

TEST_F(HUDControllerTest, ATabStreamsItsBrowsersFrontWindow) {
  auto tab = scene.tab(Browser::chrome, "1", 11, "Docs", "https://docs.example.com/");
  // The tab is entry 0 and the selection is the Mail window, so the live preview follows the first
  // entry, here the tab's browser window.
  scene.show({tab, scene.window("com.apple.mail", "Mail", "Inbox")}, 1);
  EXPECT_EQ(model().liveItemID(), tab.id);
  EXPECT_TRUE(model().liveFrame().has_value());
}

TEST_F(HUDControllerTest, IconModeHasNoStillsAndNoLivePreview) {
  auto items = windows(2);
  // With screen-capture access denied the HUD falls back to icons even for windows, so no stills,
  // no live preview and no stream.
  scene.world.desktop.privacy.screenCapture = false;
  scene.show(items, 0);
  EXPECT_FALSE(model().usesThumbnails());
  EXPECT_TRUE(model().cellThumbs().empty());
  EXPECT_EQ(model().liveItemID(), std::nullopt);
  EXPECT_EQ(scene.world.desktop.screenCapture().streamsStarted(), 0);
  EXPECT_TRUE(scene.world.desktop.privacy.prompts.empty());  // showing never asks for access
}

TEST_F(HUDControllerTest, UpdateRefitsTheNewListAndCancelsADrag) {
  scene.world.preferences().dragTabsBetweenWindows.set(true);
  std::vector<SwitchableItem> tabs{scene.tab(Browser::chrome, "1", 11, "A", "https://a.example.com/"),
                                   scene.tab(Browser::chrome, "2", 21, "B", "https://b.example.com/")};
  scene.show(tabs, 0);
  // Cell 0 is dragged over cell 1, which is accepted as a drop target.
  scene.dragOver(0, 1);
  ASSERT_EQ(model().dropIndex(), 1);
  auto longer = tabs;
  for (auto& item : windows(5)) longer.push_back(item);
  // Swapping in seven entries mid-drag ends the drag and marks the gesture dead, so the release
  // cannot move a tab. The refit gives seven widths in two rows.
  scene.hud().update(shareItems(longer), 2);
  EXPECT_EQ(model().dragIndex(), std::nullopt);
  EXPECT_TRUE(model().isGestureDead());
  EXPECT_EQ(model().items().size(), 7u);
  EXPECT_EQ(model().cellWidths().size(), 7u);
  EXPECT_EQ(model().rows().size(), 2u);
  EXPECT_EQ(model().liveItemID(), tabs[0].id);  // the live preview goes on
}

TEST_F(HUDControllerTest, WithoutAScreenTheOldListsLayoutIsClearedRatherThanReused) {
  scene.show(windows(6), 0);
  ASSERT_FALSE(model().rows().empty());
  const auto two = windows(2), one = windows(1);
  // With no displays there is nowhere to fit a layout, so update and show empty the rows, widths
  // and stills instead of keeping the six-window layout.
  scene.world.desktop.setDisplays({});
  scene.hud().update(shareItems(two), 1);
  EXPECT_TRUE(model().rows().empty());
  EXPECT_TRUE(model().cellWidths().empty());
  EXPECT_TRUE(model().cellThumbs().empty());
  scene.hud().show(shareItems(one), 0);
  EXPECT_TRUE(model().rows().empty());
  EXPECT_TRUE(scene.hud().isVisible());  // still shown, at its last place
}

TEST_F(HUDControllerTest, UpdateBeforeAnyShowOnlyChangesTheModel) {
  // An update with no earlier show sets items and selection but produces no frame and nothing to
  // draw.
  scene.hud().update(shareItems(applications(2)), 1);
  EXPECT_FALSE(scene.hud().isVisible());
  EXPECT_FALSE(scene.hud().panelFrame());
  EXPECT_EQ(model().items().size(), 2u);
  EXPECT_EQ(model().selectedIndex(), 1);
  EXPECT_FALSE(scene.hud().snapshot());
}

TEST(HUDScenes, EveryReviewSceneDrawsAPanelIntoAPicture) {
  test::TempFolder folder;
  // Every named scene must show, draw a picture the size of its panel (truncated to whole points)
  // with an opaque centre and clear corners, and save a non-empty PNG.
  for (const auto& name : test::HUDScene::sceneNames()) {
    test::HUDScene scene;
    ASSERT_TRUE(scene.showScene(name)) << name;
    const QImage picture = scene.picture(1.0);
    const Rect frame = *scene.hud().panelFrame();
    EXPECT_EQ(picture.size(), QSize(static_cast<int>(frame.width), static_cast<int>(frame.height))) << name;
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 0) << name;
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << name;  // the frost fades out towards the corners
    const auto file = folder.path() / (name + ".png");
    EXPECT_TRUE(scene.save(file)) << name;
    EXPECT_GT(std::filesystem::file_size(file), 0u) << name;
  }
  test::HUDScene scene;
  // An unknown scene name fails, and `showList` returns an error message for an unknown kind or
  // browser and nullopt for a valid list, which it then shows.
  EXPECT_FALSE(scene.showScene("no such scene"));
  EXPECT_EQ(scene.showList(nlohmann::json::parse(R"([{"kind": "planet"}])"), 0), "unknown kind \"planet\"");
  EXPECT_EQ(scene.showList(nlohmann::json::parse(R"([{"kind": "tab", "browser": "mosaic"}])"), 0),
            "unknown browser \"mosaic\"");
  EXPECT_EQ(
      scene.showList(nlohmann::json::parse(R"([{"kind": "window", "aspect": 1.5}, {"kind": "app"}])"), 1),
      std::nullopt);
  EXPECT_EQ(scene.hud().model().items().size(), 2u);
}

}  // namespace
}  // namespace velvix
