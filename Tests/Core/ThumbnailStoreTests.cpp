/*
 * Tests of the thumbnail store, which captures window pictures on a simulated desktop and files
 * each picture under one or more string keys. Captures finish asynchronously on the virtual loop,
 * so every check follows a loop advance; the ThumbWorld fixture bundles capture and advance.
 * Around that path the tests check refusals that still call back, duplicate and fresh requests,
 * failure back-off and settle sampling. They also cover trimming, eviction by count and by byte
 * budget, rekeying, exclusion purges, seeding and holds.
 */
#include <gtest/gtest.h>

#include "Core/MRUManager.hpp"
#include "Core/ThumbnailStore.hpp"
#include "TestSupport/AppWorld.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

using test::TestWorld;

// Fixture with debug logging on, so capture failures reach debugLines, and one editor process
// whose windows are keyed through SwitchableItem::windowItemID.
struct ThumbWorld : TestWorld {
  ThumbWorld() { defaults.set("debugLogging", true); }
  platform::Pid editor = desktop.launch({.bundleID = "com.example.editor", .name = "Editor"});
  std::string key(std::int64_t number) { return SwitchableItem::windowItemID("com.example.editor", number); }
  // Captures and lets the capture finish.
  void capture(std::int64_t number, std::vector<std::string> keys, bool force = false) {
    thumbnails().captureWindow(number, editor, std::move(keys), force);
    // One second of virtual time is enough for a simulated capture to finish.
    loop.advance(1.0);
  }
};

TEST(ThumbnailStore, CapturesAWindowUnderEveryKeyScaledToAtMost480PixelsWide) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor, {.title = "Doc", .bounds = {0, 0, 960, 600}});
  std::vector<std::string> captured;
  // The notification lists every key of the capture under "ids", in the order the keys were
  // passed.
  auto observation = w.notifications().observe(ThumbnailStore::kDidCaptureNotification, [&](const auto& n) {
    for (const auto& id : n.userInfo["ids"]) captured.push_back(id);
  });
  w.capture(number, {"app:x", w.key(number)});
  ASSERT_TRUE(w.thumbnails().contains("app:x"));
  const auto* entry = w.thumbnails().entry(w.key(number));
  ASSERT_TRUE(entry);
  // A 960 x 600 window is halved to 480 x 300, keeping its aspect ratio.
  EXPECT_EQ(entry->image.pixelWidth(), 480);
  EXPECT_EQ(entry->image.pixelHeight(), 300);
  EXPECT_EQ(entry->title, "Doc");
  EXPECT_EQ(captured, (std::vector<std::string>{"app:x", w.key(number)}));
}

TEST(ThumbnailStore, EmptyKeysUnavailableCaptureAndSecureInputDoNothingButCallBack) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor);
  int callbacks = 0;
  // The four requests are refused for four reasons: no keys, thumbnails turned off, no
  // screen-capture permission and secure input. Each completion runs at once, as the count of 4
  // before any loop advance shows.
  w.thumbnails().captureWindow(number, w.editor, {}, false, [&] { ++callbacks; });
  w.preferences().showThumbnails.set(false);
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, true, [&] { ++callbacks; });
  w.preferences().showThumbnails.set(true);
  w.desktop.privacy.screenCapture = false;
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, true, [&] { ++callbacks; });
  w.desktop.privacy.screenCapture = true;
  w.desktop.secureInput.enabled = true;
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, true, [&] { ++callbacks; });
  EXPECT_EQ(callbacks, 4);
  w.loop.advance(1);
  EXPECT_EQ(w.desktop.screenshotsTaken, 0);
  EXPECT_EQ(w.thumbnails().count(), 0u);
}

TEST(ThumbnailStore, InFlightFreshnessAndForce) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor);
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, false);
  // Though forced, the second request arrives while the first is in flight and is dropped, so only
  // one screenshot is taken.
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, true);  // in flight: nothing
  w.loop.advance(0.5);
  EXPECT_EQ(w.desktop.screenshotsTaken, 1);
  w.capture(number, {w.key(number)});  // fresh: nothing
  EXPECT_EQ(w.desktop.screenshotsTaken, 1);
  // Forcing skips the freshness check, so a second shot is taken.
  w.capture(number, {w.key(number)}, true);
  EXPECT_EQ(w.desktop.screenshotsTaken, 2);
}

TEST(ThumbnailStore, ThreeFailuresBackOffForSixtySecondsAndASuccessClearsThem) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor);
  w.desktop.window(number)->captureFails = true;
  // Each round runs two seconds, so the three failed attempts begin at 0 s, 2 s and 4 s.
  for (int i = 0; i < 3; ++i) {
    w.capture(number, {w.key(number)});
    w.loop.advance(1.0);
  }
  const int attempts = w.desktop.screenshotsTaken;  // failing shots are not counted as taken
  w.desktop.window(number)->captureFails = false;
  w.loop.advance(28);
  w.capture(number, {w.key(number)});  // 30 s after the last attempt: refused
  EXPECT_FALSE(w.thumbnails().contains(w.key(number)));
  // The retry begins at 64.5 s, 60.5 s after the last failed attempt, just past the sixty-second
  // back-off.
  w.loop.advance(29.5);
  w.capture(number, {w.key(number)});
  EXPECT_TRUE(w.thumbnails().contains(w.key(number)));
  EXPECT_EQ(w.desktop.screenshotsTaken, attempts + 1);
  auto lines = w.debugLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "capture " + std::to_string(number) + " failed: The stream was interrupted."),
            lines.end());
}

TEST(ThumbnailStore, AWindowThatMovesDuringTheShotIsNotStored) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor);
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, true);
  w.loop.advance(w.desktop.captureLatency * 1.5);  // the shareable content is in; the shot is under way
  // A 10-point move between the start and the end of the shot makes the store discard the picture
  // and log "state moved".
  w.desktop.window(number)->bounds.x += 10;
  w.loop.advance(1);
  EXPECT_FALSE(w.thumbnails().contains(w.key(number)));
  auto lines = w.debugLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("capture " + std::to_string(number) + " failed: state moved", 0), 0u);
}

TEST(ThumbnailStore, SettleChainWaitsForTheWindowToStopFadingAndGivesUpOnOneThatKeepsMoving) {
  ThumbWorld w;
  auto fading = w.desktop.addWindow(w.editor);
  w.desktop.window(fading)->alpha = 0.5;
  // The picture is stored only when two samples agree. The alpha change between the 0.7 s and 0.9
  // s samples restarts the chain, and the next pair a second later matches.
  w.thumbnails().captureWhenSettled(fading, w.editor, {w.key(fading)}, ThumbnailStore::kSettleDelay, 0);
  w.loop.advance(0.8);  // first sample taken at 0.7 s (faded)
  w.desktop.window(fading)->alpha = 1.0;
  w.loop.advance(0.3);  // second sample at 0.9 s differs: try again
  EXPECT_FALSE(w.thumbnails().contains(w.key(fading)));
  w.loop.advance(1.0);
  EXPECT_TRUE(w.thumbnails().contains(w.key(fading)));

  auto restless = w.desktop.addWindow(w.editor);
  // A window that moves one point every 50 ms never yields two matching samples, so within 10 s
  // the chain ends without storing anything.
  auto mover = w.loop.every(0.05, [&] { w.desktop.window(restless)->bounds.x += 1; });
  w.thumbnails().captureWhenSettled(restless, w.editor, {w.key(restless)}, ThumbnailStore::kSettleDelay, 0);
  w.loop.advance(10);
  EXPECT_FALSE(w.thumbnails().contains(w.key(restless)));
}

TEST(ThumbnailStore, TransparentMarginsAreTrimmedButTinyOrEmptyContentIsKeptAsItCame) {
  ThumbWorld w;
  auto framed = w.desktop.addWindow(w.editor, {.bounds = {0, 0, 400, 300}});
  // The 20-point transparent margin is trimmed from each side of 400 x 300, giving 360 x 260. The
  // fully transparent window keeps its 400-pixel width.
  w.desktop.window(framed)->captureMargin = 20;
  auto empty = w.desktop.addWindow(w.editor, {.bounds = {0, 0, 400, 300}});
  w.desktop.window(empty)->transparentContent = true;
  w.capture(framed, {w.key(framed)});
  w.capture(empty, {w.key(empty)});
  ASSERT_TRUE(w.thumbnails().contains(w.key(framed)) && w.thumbnails().contains(w.key(empty)));
  EXPECT_EQ(w.thumbnails().entry(w.key(framed))->image.pixelWidth(), 360);
  EXPECT_EQ(w.thumbnails().entry(w.key(framed))->image.pixelHeight(), 260);
  EXPECT_EQ(w.thumbnails().entry(w.key(empty))->image.pixelWidth(), 400);
}

TEST(ThumbnailStore, EvictionKeepsTheEightyNewest) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor);
  // Eighty entries stamped from 100 s down to 21 s before now fill the store. Two new keys push
  // out the two oldest, old:0 and old:1, and the count stays at 80.
  for (int i = 0; i < 80; ++i)
    w.thumbnails().storeForTesting("old:" + std::to_string(i),
                                   {RGBAImage(), std::nullopt, w.loop.uptime() - 100 + i});
  w.capture(number, {"new:a", "new:b"});
  EXPECT_EQ(w.thumbnails().count(), 80u);
  EXPECT_FALSE(w.thumbnails().contains("old:0"));
  EXPECT_FALSE(w.thumbnails().contains("old:1"));
  EXPECT_TRUE(w.thumbnails().contains("old:2"));
  EXPECT_TRUE(w.thumbnails().contains("new:b"));
}

TEST(ThumbnailStore, PicturesStayWithinTheByteBudgetOldestFirstAndASharedPictureCountsOnce) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor, {.bounds = {0, 0, 960, 600}});
  // Five pictures of 5 MiB, the last under two ids: 25 MiB, more than the budget.
  const auto big = [] { return RGBAImage::filled(1024, 1280, {0, 0, 0, 255}); };
  auto& store = w.thumbnails();
  for (int i = 0; i < 5; ++i)
    store.storeForTesting("old:" + std::to_string(i), {big(), std::nullopt, w.loop.uptime() - 100 + i});
  // old:4b copies old:4's entry, so both keys hold the same picture.
  store.storeForTesting("old:4b", *store.entry("old:4"));
  // The new still takes 480 x 300 x 4 = 576,000 bytes, about 0.55 MiB.
  w.capture(number, {w.key(number)});
  // The new still (480 x 300) fits once the two oldest went: 3 x 5 MiB + 0.55 MiB.
  EXPECT_EQ(store.count(), 5u);
  EXPECT_FALSE(w.thumbnails().contains("old:0"));
  EXPECT_FALSE(w.thumbnails().contains("old:1"));
  EXPECT_TRUE(w.thumbnails().contains("old:2"));
  EXPECT_TRUE(w.thumbnails().contains("old:4b"));
  EXPECT_TRUE(w.thumbnails().contains(w.key(number)));
}

// At launch over 202 windows, the pictures kept are those of the entries the switcher lists first,
// as many as the byte budget holds, although every capture lands in the same instant of virtual
// time. A capture later pushes out the picture of the entry furthest back, however new it is.
TEST(ThumbnailStore, TheBudgetKeepsThePicturesOfTheEntriesTheSwitcherListsFirst) {
  // The whole application starts over 202 windows of two processes; three seconds later the launch
  // captures are done.
  test::AppWorld w;
  for (int a = 0; a < 2; ++a) {
    const auto pid = w.desktop.launch({.bundleID = "com.example.app" + std::to_string(a), .name = "App"});
    for (int i = 0; i < 101; ++i) w.desktop.addWindow(pid, {.title = "Doc " + std::to_string(i)});
  }
  w.launch();
  w.pause(3);
  ThumbnailStore& store = *w.services().thumbnails;
  MRUManager& mru = *w.services().mru;
  auto pictured = [&] {
    std::vector<bool> has;
    for (const auto& entry : mru.rankedForSwitcher()) has.push_back(store.contains(entry.id));
    return has;
  };
  // A list is a run of trues followed by falses exactly when, read back to front, it is sorted
  // ascending.
  auto isPrefix = [](const std::vector<bool>& has) { return std::is_sorted(has.rbegin(), has.rend()); };
  EXPECT_LE(store.pixelBytes(), ThumbnailStore::kByteBudget);
  auto has = pictured();
  const auto count = std::count(has.begin(), has.end(), true);
  EXPECT_GE(count, 20);
  EXPECT_TRUE(isPrefix(has)) << testing::PrintToString(has);

  const auto ranked = mru.rankedForSwitcher();
  const SwitchableItem& back = ranked.back();
  // Forcing a picture for the last-ranked entry stays within the budget by pushing out the picture
  // of the lowest-ranked entry that had one, ranked[count - 1], and not the new picture.
  store.captureWindow(*back.windowNumber, *back.pid, {back.id}, true);
  w.pause(1);
  EXPECT_TRUE(store.contains(back.id));  // what was just taken stays until the next capture
  const SwitchableItem& pushedOut = ranked[static_cast<std::size_t>(count) - 1];
  EXPECT_FALSE(store.contains(pushedOut.id));
  // Capturing that entry again pushes out the back entry's picture, so the pictured entries are
  // once more a prefix of the ranking.
  store.captureWindow(*pushedOut.windowNumber, *pushedOut.pid, {pushedOut.id}, true);
  w.pause(1);
  EXPECT_FALSE(store.contains(back.id));
  EXPECT_LE(store.pixelBytes(), ThumbnailStore::kByteBudget);
  EXPECT_TRUE(isPrefix(pictured()));
}

TEST(ThumbnailStore, RekeyKeepsTheNewerPicture) {
  ThumbWorld w;
  auto& store = w.thumbnails();
  store.storeForTesting("tab:a", {RGBAImage::filled(2, 2, {1, 1, 1, 255}), std::nullopt, 10});
  store.storeForTesting("tab:b", {RGBAImage::filled(3, 3, {2, 2, 2, 255}), std::nullopt, 20});
  // rekey keeps the newer picture. tab:a (stamp 10) loses to tab:b (stamp 20), so tab:b keeps its
  // 3 x 3 picture. Later tab:c (stamp 30) wins and its 4 x 4 picture takes the key tab:b.
  store.rekey("tab:a", "tab:b");
  EXPECT_FALSE(store.contains("tab:a"));
  ASSERT_TRUE(store.contains("tab:b"));
  EXPECT_EQ(store.entry("tab:b")->image.pixelWidth(), 3);
  store.storeForTesting("tab:c", {RGBAImage::filled(4, 4, {3, 3, 3, 255}), std::nullopt, 30});
  store.rekey("tab:c", "tab:b");
  EXPECT_EQ(store.entry("tab:b")->image.pixelWidth(), 4);
}

TEST(ThumbnailStore, ACaptureThatFinishesAfterItsEntryLeftStoresNothingForIt) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor, {.title = "Doc"});
  w.thumbnails().captureWindow(number, w.editor, {"tab:chrome:7", w.key(number)}, false);
  // Removing one id while its capture is in flight keeps the finished picture from that id only;
  // the window's own key still gets it.
  w.thumbnails().remove("tab:chrome:7");  // the tab closed while its picture was being taken
  w.loop.advance(1.0);
  EXPECT_FALSE(w.thumbnails().contains("tab:chrome:7"));
  EXPECT_TRUE(w.thumbnails().contains(w.key(number)));
  w.capture(number, {"tab:chrome:7"}, true);  // a later capture for the id stores again
  EXPECT_TRUE(w.thumbnails().contains("tab:chrome:7"));
}

TEST(ThumbnailStore, ExcludedApplicationsArePurgedAndACaptureUnderWayIsNotStored) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor);
  for (const char* id :
       {"app:com.google.Chrome", "tab:chrome:12", "tab:chromeBeta:12", "win:com.example.other:5"})
    w.thumbnails().storeForTesting(id, {});
  w.thumbnails().captureWindow(number, w.editor, {w.key(number)}, false);
  auto list = Preferences::builtInExcludedBundleIDs();
  list.push_back("com.google.Chrome");
  list.push_back("com.example.editor");
  // Excluding the browser's bundle and the editor purges the browser's app key and its tab key. A
  // tab of another browser channel and another application's window stay, and the editor's
  // in-flight capture is dropped.
  w.preferences().excludedBundleIDs.set(list);
  w.loop.advance(1);
  EXPECT_FALSE(w.thumbnails().contains("app:com.google.Chrome"));
  EXPECT_FALSE(w.thumbnails().contains("tab:chrome:12"));
  EXPECT_TRUE(w.thumbnails().contains("tab:chromeBeta:12"));
  EXPECT_TRUE(w.thumbnails().contains("win:com.example.other:5"));
  EXPECT_FALSE(w.thumbnails().contains(w.key(number)));
  w.capture(number, {w.key(number)}, true);  // and never again
  EXPECT_FALSE(w.thumbnails().contains(w.key(number)));
}

TEST(ThumbnailStore, SeedingTakesEachBrowsersFrontWindowOnceAndOwnWindowsButMissingCaptureSkipsThem) {
  ThumbWorld w;
  auto chrome = w.launchWithWindows("com.google.Chrome", "Google Chrome", {"C1", "C2", "C3"});
  auto chromeFront = w.desktop.windowsOf(chrome).front();
  auto own = w.desktop.addWindow(w.desktop.selfPid(), {.title = "Settings"});
  auto doc = w.desktop.addWindow(w.editor, {.title = "Doc"});
  SwitchableItem tab;
  tab.id = "tab:chrome:7";
  tab.kind = ItemKind::tab;
  tab.browser = Browser::chrome;
  tab.bundleID = "com.google.Chrome";
  w.mru().placeForTesting({tab});
  // Seeding takes three shots. The browser's front window serves both the listed tab and the
  // browser's app key; this program's settings window and the editor document take the other two.
  w.thumbnails().seedVisibleWindows();
  w.loop.advance(1);
  EXPECT_TRUE(w.thumbnails().contains("tab:chrome:7"));
  EXPECT_TRUE(w.thumbnails().contains("app:com.google.Chrome"));
  EXPECT_TRUE(w.thumbnails().contains("win:com.kolvi.velvix:" + std::to_string(own)));
  EXPECT_TRUE(w.thumbnails().contains(w.key(doc)));
  EXPECT_EQ(w.desktop.screenshotsTaken, 3);
  (void)chromeFront;

  // The missing-window capture picks ordinary applications only: the new editor window, not ours.
  auto second = w.desktop.addWindow(w.editor, {.title = "Second"});
  w.desktop.addWindow(w.desktop.selfPid(), {.title = "Set-up"});
  w.desktop.raiseWindow(second);
  // The missing-window capture takes the raised editor window. The second call stores nothing
  // more, leaving five keys: tab, app key, own window, document and second.
  w.thumbnails().captureOneMissingWindow();
  w.loop.advance(3);
  EXPECT_TRUE(w.thumbnails().contains(w.key(second)));
  w.thumbnails().captureOneMissingWindow();
  w.loop.advance(3);
  EXPECT_EQ(w.thumbnails().count(), 5u);
}

TEST(ThumbnailStore, HeldWindowsWaitAndFullScaleCaptureUsesTheDensestScreen) {
  ThumbWorld w;
  auto number = w.desktop.addWindow(w.editor, {.bounds = {0, 0, 300, 200}});
  // The hold ends 1.2 s from now and refuses even forced captures. After 1 s plus 0.5 s it has
  // passed, and the hold is gone once a capture succeeds.
  w.thumbnails().holdCaptures(number, w.loop.uptime() + 1.2);
  w.capture(number, {w.key(number)}, true);
  EXPECT_FALSE(w.thumbnails().contains(w.key(number)));
  w.loop.advance(0.5);
  w.capture(number, {w.key(number)}, true);
  EXPECT_TRUE(w.thumbnails().contains(w.key(number)));
  EXPECT_FALSE(w.thumbnails().hasHold(number));

  w.desktop.addDisplay({.id = 2, .frame = {1440, 0, 1920, 1080}, .backingScale = 3.0});
  std::optional<RGBAImage> still;
  // With a display of backing scale 3 added, the 300-point window comes back at 900 pixels across
  // and still 300 points wide.
  w.thumbnails().captureAtWindowScale(number, [&](std::optional<RGBAImage> image) { still = image; });
  w.loop.advance(1);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->pixelWidth(), 900);
  EXPECT_DOUBLE_EQ(still->pointWidth(), 300);
}

}  // namespace
}  // namespace velvix
