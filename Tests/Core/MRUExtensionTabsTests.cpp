/*
 * Drives MRUManager through the tab reports an extension sends (activation, update, replacement,
 * removal and session purge) and checks the switcher entries, thumbnails and debug lines that
 * result. Each test gets a fresh TestWorld and reads entries by ID:
 * "tab:<browser>:<session>:<tab>", or "tab:<browser>:<tab>" when no session was given. Order of
 * calls matters, because updates only refresh entries an activation created. The loop's clock is
 * advanced between reports so that the dates of uses can be told apart.
 */
#include <gtest/gtest.h>

#include "Core/MRUManager.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

// Favicon and the private mark keep their defaults. An empty title makes the manager show the
// address instead, as the first test checks.
TabPack pack(std::int64_t tabID, std::int64_t windowID, std::int64_t index, std::string url,
             std::string title = "") {
  return {.tabID = tabID,
          .windowID = windowID,
          .tabIndex = index,
          .title = std::move(title),
          .url = std::move(url)};
}

class MRUExtensionTabs : public ::testing::Test {
 protected:
  // Debug logging must be on before the tests run so that purge and adoption lines reach the debug
  // file, which two tests compare line by line.
  MRUExtensionTabs() { world.defaults.set("debugLogging", true); }

  const SwitchableItem* find(const std::string& id) { return world.item(id); }
  std::vector<std::string> ids() { return world.itemIDs(); }
  // Dates are compared exactly against this clock, so no test advances the loop between a report
  // and its check.
  double now() { return world.loop.now(); }

  test::TestWorld world;
  MRUManager& mru = world.mru();
};

TEST_F(MRUExtensionTabs, AFocusedActivationIsAUseAndABackgroundOneAnEstimate) {
  // The last argument false is a background activation: the entry is marked seeded, an estimate,
  // yet still dated now.
  mru.tabActivated(Browser::chrome, "s1", pack(1, 10, 0, "https://a.example/", "A"), false);
  const SwitchableItem* background = find("tab:chrome:s1:1");
  ASSERT_TRUE(background);
  EXPECT_TRUE(background->seeded);
  EXPECT_EQ(background->lastActivatedAt, now());
  EXPECT_EQ(background->windowID, "10");
  EXPECT_EQ(background->source, TabSource::webExtension);
  EXPECT_EQ(background->session, "s1");

  // A focused activation is a real use: the entry is not seeded and becomes the browser's focused
  // tab.
  mru.tabActivated(Browser::chrome, "s1", pack(2, 10, 1, "https://b.example/"), true);
  const SwitchableItem* focused = find("tab:chrome:s1:2");
  ASSERT_TRUE(focused);
  EXPECT_FALSE(focused->seeded);
  EXPECT_EQ(focused->title, "https://b.example/");  // no title: the address stands in
  EXPECT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:s1:2");
}

TEST_F(MRUExtensionTabs, ReactivationRefreshesTheEntryAndOnlyTheFocusedWindowMovesItsDate) {
  mru.tabActivated(Browser::chrome, "s1", pack(1, 10, 0, "https://a.example/", "A"), true);
  world.loop.advance(30);
  // Thirty seconds later a background report updates title, index and window, but the date stays
  // at the first use, now() - 30.
  mru.tabActivated(Browser::chrome, "s1", pack(1, 11, 3, "https://a.example/next", "Next"), false);
  const SwitchableItem* e = find("tab:chrome:s1:1");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->lastActivatedAt, now() - 30);
  EXPECT_EQ(e->title, "Next");
  EXPECT_EQ(e->tabIndex, 3);
  EXPECT_EQ(e->windowID, "11");

  SwitchableItem ahead = *e;
  // The date is set in the future. A focused use must set it back to now, not keep the later
  // value.
  ahead.lastActivatedAt = now() + 100;  // credited ahead, as after a sleep
  mru.placeForTesting({ahead});
  mru.tabActivated(Browser::chrome, "s1", pack(1, 11, 3, "https://a.example/next", "Next"), true);
  EXPECT_EQ(find("tab:chrome:s1:1")->lastActivatedAt, now());
  // Reactivating an existing tab never adds a second entry.
  EXPECT_EQ(mru.entries().size(), 1u);
}

TEST_F(MRUExtensionTabs, PrivateTabsAreDroppedWhileTheyAreNotListed) {
  mru.tabActivated(Browser::chrome, "s1", pack(5, 10, 0, "https://public.example/"), true);
  auto secret = pack(6, 20, 0, "https://secret.example/");
  // The tab is listed unmarked first, so the private report below must remove an existing entry,
  // not just skip a new one. Focus stays on tab 5.
  mru.tabActivated(Browser::chrome, "s1", secret, false);  // first reported without the mark
  secret.isPrivate = true;
  mru.tabActivated(Browser::chrome, "s1", secret, true);
  EXPECT_FALSE(find("tab:chrome:s1:6"));
  EXPECT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:s1:5");

  // With private tabs allowed, the same report lists the tab and keeps its private mark.
  world.preferences().includePrivateTabs.set(true);
  mru.tabActivated(Browser::chrome, "s1", secret, true);
  ASSERT_TRUE(find("tab:chrome:s1:6"));
  EXPECT_TRUE(find("tab:chrome:s1:6")->isPrivate);
}

TEST_F(MRUExtensionTabs, TheReportedPageReplacesScriptedAndOtherSessionEntriesOfTheSameBrowser) {
  mru.touchScriptedTab(Browser::chrome, "https://docs.example/", "Docs", "as:1", 1, now() - 5, false);
  mru.touchScriptedTab(Browser::safari, "https://docs.example/", "Docs", "as:1", 1, now() - 5, false);
  mru.tabActivated(Browser::chrome, "old", pack(3, 10, 0, "https://start.example/"), true);
  mru.tabUpdated(Browser::chrome, "old", pack(3, 10, 0, "https://docs.example/"));
  mru.tabActivated(Browser::chrome, "old", pack(4, 10, 1, "about:blank"), false);
  mru.tabActivated(Browser::chrome, "new", pack(7, 10, 2, "about:blank"), false);
  // Five entries: Chrome and Safari scripted entries for the docs page, old:3 (now on docs), old:4
  // and new:7 (both blank).
  ASSERT_EQ(mru.entries().size(), 5u);

  // Reporting docs in a new session drops Chrome's scripted entry and old:3, which have the same
  // address and browser. Safari's scripted entry survives because it belongs to another browser.
  mru.tabActivated(Browser::chrome, "new", pack(8, 10, 0, "https://docs.example/"), true);
  // Blank pages say nothing about which tab they are: both stay.
  EXPECT_EQ(ids(), (std::vector<std::string>{
                       "tab:safari:win:as:1:url:" + MRUManager::stableHash("https://docs.example/"),
                       "tab:chrome:old:4", "tab:chrome:new:7", "tab:chrome:new:8"}));
}

TEST_F(MRUExtensionTabs, UpdatesRefreshOnlyTabsThatHaveAnEntry) {
  // No entry exists yet, so the update creates nothing.
  mru.tabUpdated(Browser::chrome, "s1", pack(1, 10, 0, "https://a.example/"));
  EXPECT_TRUE(mru.entries().empty());

  auto first = pack(1, 10, 0, "https://a.example/", "A");
  first.favIconURL = "https://a.example/icon.png";
  mru.tabActivated(Browser::chrome, "s1", first, false);
  const double date = mru.entries().front().lastActivatedAt;
  world.loop.advance(10);
  auto update = pack(1, 12, 4, "https://a.example/b", "B");
  // An empty favicon in an update does not erase the stored one. The date and seeded flag also
  // stay, as the checks below show.
  update.favIconURL = "";
  mru.tabUpdated(Browser::chrome, "s1", update);
  const SwitchableItem& e = mru.entries().front();
  EXPECT_EQ(e.title, "B");
  EXPECT_EQ(e.windowID, "12");
  EXPECT_EQ(e.favIconURL, "https://a.example/icon.png");
  EXPECT_EQ(e.lastActivatedAt, date);
  EXPECT_TRUE(e.seeded);
}

TEST_F(MRUExtensionTabs, ARemovedTabTakesItsPictureAlongAlsoWhenItWasListedWithoutASession) {
  // Without a session the ID has no session part. Chrome and Brave tabs with the same number stay
  // separate entries.
  mru.tabActivated(Browser::chrome, std::nullopt, pack(7, 10, 0, "https://a.example/"), true);
  mru.tabActivated(Browser::brave, std::nullopt, pack(7, 10, 0, "https://a.example/"), true);
  world.thumbnails().storeForTesting("tab:chrome:7", {});

  // The removal names a session, yet it still removes the sessionless entry with that tab number,
  // and the entry's thumbnail goes with it.
  mru.tabRemoved(Browser::chrome, "4f1c9a2e", 7);
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:brave:7"}));
  EXPECT_FALSE(world.thumbnails().contains("tab:chrome:7"));
  mru.tabRemoved(Browser::brave, "", 7);  // an empty session is no session
  EXPECT_TRUE(mru.entries().empty());
}

TEST_F(MRUExtensionTabs, AReplacedTabKeepsItsDateSeededFlagIconAndPicture) {
  auto original = pack(1, 10, 0, "https://a.example/", "A");
  original.favIconURL = "https://a.example/icon.png";
  mru.tabActivated(Browser::chrome, "s1", original, false);
  world.thumbnails().storeForTesting("tab:chrome:s1:1", {});
  const double date = mru.entries().front().lastActivatedAt;
  world.loop.advance(20);

  // Replacing a tab that has no entry adds nothing; afterwards only s1:2 is listed.
  mru.tabReplaced(Browser::chrome, "s1", 99, pack(2, 10, 0, "https://x.example/"));  // no such tab
  // The new ID takes the old entry's date, seeded flag, favicon and thumbnail. The title comes
  // from the new report.
  mru.tabReplaced(Browser::chrome, "s1", 1, pack(2, 10, 0, "https://a.example/", "A again"));
  ASSERT_EQ(ids(), (std::vector<std::string>{"tab:chrome:s1:2"}));
  const SwitchableItem& e = mru.entries().front();
  EXPECT_EQ(e.lastActivatedAt, date);
  EXPECT_TRUE(e.seeded);
  EXPECT_EQ(e.favIconURL, "https://a.example/icon.png");
  EXPECT_EQ(e.title, "A again");
  EXPECT_TRUE(world.thumbnails().contains("tab:chrome:s1:2"));
  EXPECT_FALSE(world.thumbnails().contains("tab:chrome:s1:1"));

  // A tab "replaced" by itself keeps its picture.
  mru.tabReplaced(Browser::chrome, "s1", 2, pack(2, 10, 0, "https://a.example/"));
  EXPECT_TRUE(world.thumbnails().contains("tab:chrome:s1:2"));
}

TEST_F(MRUExtensionTabs, ReplacementAndSafariAdoptionNeverPutAnOlderPictureOverANewerOne) {
  auto& store = world.thumbnails();
  // The width tells the pictures apart; `at` is the capture time compared when two pictures meet.
  const auto picture = [](int width, double at) {
    return ThumbnailStore::Entry{RGBAImage::filled(width, 2, {9, 9, 9, 255}), std::nullopt, at};
  };
  mru.tabActivated(Browser::chrome, "s1", pack(1, 10, 0, "https://a.example/"), true);
  mru.tabActivated(Browser::chrome, "s1", pack(2, 10, 1, "https://b.example/"), false);
  store.storeForTesting("tab:chrome:s1:1", picture(3, 10));
  store.storeForTesting("tab:chrome:s1:2", picture(7, 20));  // the newer picture, of the tab that takes over
  // Tab 2 already has a newer picture (width 7, taken at 20) than tab 1's (width 3, taken at 10),
  // so the replacement keeps width 7.
  mru.tabReplaced(Browser::chrome, "s1", 1, pack(2, 10, 0, "https://a.example/"));
  ASSERT_TRUE(world.thumbnails().contains("tab:chrome:s1:2"));
  EXPECT_EQ(store.entry("tab:chrome:s1:2")->image.pixelWidth(), 7);

  const std::string news = "https://news.example/";
  mru.tabActivated(Browser::safari, "old-a", pack(21, 1, 0, news), false);
  mru.tabActivated(Browser::safari, "old-b", pack(31, 2, 0, "https://other.example/"), false);
  mru.tabUpdated(Browser::safari, "old-b", pack(31, 2, 0, news));
  store.storeForTesting("tab:safari:old-a:21", picture(4, 30));
  store.storeForTesting("tab:safari:old-b:31", picture(8, 40));  // the newer of the two merged pictures
  // After a restart, both old Safari records of the news page merge onto fresh:5. The one taken at
  // 40 wins over the one taken at 30, so the width is 8.
  mru.tabActivated(Browser::safari, "fresh", pack(5, 1, 0, news), false);
  ASSERT_TRUE(world.thumbnails().contains("tab:safari:fresh:5"));
  EXPECT_EQ(store.entry("tab:safari:fresh:5")->image.pixelWidth(), 8);
}

TEST_F(MRUExtensionTabs, PurgingASessionDropsExactlyItsTabsAndSaysSo) {
  // The expected IDs and log lines show only "abcdefgh" for both sessions. The purge still matches
  // the full session, since purging the first session leaves tab 2.
  const std::string first = "abcdefgh-1", second = "abcdefgh-2";
  mru.tabActivated(Browser::vscode, first, pack(1, 1, 0, "file:///a.txt"), true);
  mru.tabActivated(Browser::vscode, second, pack(2, 1, 1, "file:///b.txt"), false);
  mru.tabActivated(Browser::vscode, std::nullopt, pack(3, 1, 2, "file:///c.txt"), false);
  // Purging an unknown session removes nothing.
  mru.purgeTabs(Browser::vscode, "nobody");
  EXPECT_EQ(mru.entries().size(), 3u);

  mru.purgeTabs(Browser::vscode, first);
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:vscode:abcdefgh:2", "tab:vscode:3"}));
  // The focused tab belonged to the purged session, so no tab is focused any more.
  EXPECT_FALSE(mru.focusedTabID(Browser::vscode));
  // Purging with no session drops only the sessionless tab 3. The log writes its session as "-".
  mru.purgeTabs(Browser::vscode, std::nullopt);
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:vscode:abcdefgh:2"}));
  EXPECT_EQ(
      world.debugLines(),
      (std::vector<std::string>{"purged 1 tab(s) of vscode session abcdefgh \u2014 its reporter disconnected",
                                "purged 1 tab(s) of vscode session - \u2014 its reporter disconnected"}));
}

TEST_F(MRUExtensionTabs, ARestartedSafariExtensionKeepsItsTabsPlaceInTheOrder) {
  const std::string news = "https://news.example/";
  mru.tabActivated(Browser::safari, "old-a", pack(21, 1, 0, news), false);
  mru.tabActivated(Browser::safari, "old-b", pack(31, 2, 0, "https://other.example/"), true);
  mru.tabUpdated(Browser::safari, "old-b", pack(31, 2, 0, news));
  // Two blank pages in old-b at indexes 5 and 2. Only their index can match them to a restarted
  // tab.
  mru.tabActivated(Browser::safari, "old-b", pack(32, 2, 5, "about:blank"), false);
  mru.tabActivated(Browser::safari, "old-b", pack(33, 2, 2, "about:blank"), false);
  // All old reports share this date, because the clock only moves afterwards.
  const double before = now();
  world.thumbnails().storeForTesting("tab:safari:old-a:21", {});
  world.loop.advance(60);

  // fresh:5 adopts old-a:21 and old-b:31, which both ended on the news page. It is not seeded,
  // because old-b:31 had a focused use.
  mru.tabActivated(Browser::safari, "fresh", pack(5, 1, 0, news), false);
  const SwitchableItem* adopted = find("tab:safari:fresh:5");
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->lastActivatedAt, before);  // not now: the restart is no use of the tab
  EXPECT_FALSE(adopted->seeded);                // one of the merged entries was used
  EXPECT_TRUE(world.thumbnails().contains("tab:safari:fresh:5"));
  EXPECT_FALSE(world.thumbnails().contains("tab:safari:old-a:21"));

  // A blank page is merged only with the old entry at its own place.
  mru.tabActivated(Browser::safari, "fresh", pack(6, 1, 5, "about:blank"), false);
  EXPECT_TRUE(find("tab:safari:fresh:6")->seeded);
  EXPECT_EQ(find("tab:safari:fresh:6")->lastActivatedAt, before);
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"tab:safari:old-b:33", "tab:safari:fresh:5", "tab:safari:fresh:6"}));
  EXPECT_EQ(world.debugLines(),
            (std::vector<std::string>{"adopted 2 record(s) of https://news.example/ onto tab:safari:fresh:5",
                                      "adopted 1 record(s) of about:blank onto tab:safari:fresh:6"}));
}

TEST_F(MRUExtensionTabs, AnActivationKeepsTheTabCapsAndScriptedReportsDeferToTheExtension) {
  // With at most two tabs per window, three focused uses one second apart in window 10 drop the
  // oldest, tab 1.
  world.preferences().perWindowTabLimit.set(2);
  for (int tab = 1; tab <= 3; ++tab) {
    mru.tabActivated(Browser::chrome, "s1", pack(tab, 10, tab, "https://page.example/" + std::to_string(tab)),
                     true);
    world.loop.advance(1);
  }
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:chrome:s1:2", "tab:chrome:s1:3"}));

  // The script sees the page the extension reports: the entry takes the use, no second entry.
  mru.touchScriptedTab(Browser::chrome, "https://page.example/2", "Two", "as:1", 2, now(), false);
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:chrome:s1:2", "tab:chrome:s1:3"}));
  EXPECT_EQ(find("tab:chrome:s1:2")->lastActivatedAt, now());
}

TEST_F(MRUExtensionTabs, ATabMovedIntoAFullWindowIsCappedByTheNextActivation) {
  world.preferences().perWindowTabLimit.set(2);
  // Tabs 1 and 2 open in window 10 and tab 3 in window 20, so each window is within its limit.
  for (auto [tab, window] : {std::pair{1, 10}, {2, 10}, {3, 20}}) {
    mru.tabActivated(Browser::chrome, "s1",
                     pack(tab, window, 0, "https://page.example/" + std::to_string(tab)), true);
    world.loop.advance(1);
  }
  // Dragged into the full window: an update changes no membership of the inventory.
  mru.tabUpdated(Browser::chrome, "s1", pack(3, 10, 2, "https://page.example/3"));
  // The update moved tab 3 into window 10, which now holds three, but an update applies no limit.
  EXPECT_EQ(ids().size(), 3u);
  // The next activation adds nothing, yet the window's limit holds again after it.
  mru.tabActivated(Browser::chrome, "s1", pack(2, 10, 1, "https://page.example/2"), true);
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:chrome:s1:2", "tab:chrome:s1:3"}));
}

}  // namespace
}  // namespace velvix
