/*
 * Checks adoptSync, which takes an extension's full snapshot of one browser session's windows and
 * tabs and prunes, dates, replaces or migrates stored entries from it. The MRUSync fixture adds
 * entries through tabActivated (via known) or touchScriptedTab, then checks ids, dates, the seeded
 * flag, focusedTabID and the debug lines. Tab ids carry only the first eight characters of the
 * session, so "4f1c9a2e-77d0" gives ids like tab:chrome:4f1c9a2e:5. The order of tabActivated,
 * tabRemoved and adoptSync calls, and the loop time between them, decide which source is believed.
 */
#include <gtest/gtest.h>

#include "Core/MRUManager.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

// Builds a TabPack for the given tab, window and zero-based index.
TabPack tab(std::int64_t tabID, std::int64_t windowID, std::int64_t index, std::string url,
            bool active = false) {
  return {.tabID = tabID, .windowID = windowID, .tabIndex = index, .url = std::move(url), .active = active};
}

class MRUSync : public ::testing::Test {
 protected:
  MRUSync() { world.defaults.set("debugLogging", true); }

  // Returns null when no entry has that id, which the EXPECT_FALSE checks rely on.
  const SwitchableItem* find(const std::string& id) { return world.item(id); }
  std::vector<std::string> ids() { return world.itemIDs(); }
  // Entries of tabs the browser reported earlier, each at its own tab id.
  void known(Browser browser, const std::optional<std::string>& session, std::vector<std::int64_t> tabIDs) {
    // Every tab goes in window 1 at index 0 with a URL unique to its id, reported with the final
    // flag false.
    for (auto id : tabIDs)
      mru.tabActivated(browser, session, tab(id, 1, 0, "https://site.example/" + std::to_string(id)), false);
  }
  double now() { return world.loop.now(); }

  // world is declared before mru because mru is bound from world.mru(); swapping the two members
  // would bind it to an unconstructed world.
  test::TestWorld world;
  MRUManager& mru = world.mru();
};

TEST_F(MRUSync, AnEmptyReportChangesNothingButAWindowWithoutTabsClearsTheSession) {
  known(Browser::chrome, "s1", {1, 2});
  known(Browser::chrome, "s2", {3});
  // A report with no windows is ignored entirely.
  mru.adoptSync(Browser::chrome, "s1", {});
  EXPECT_EQ(mru.entries().size(), 3u);
  EXPECT_EQ(world.debugLines(), (std::vector<std::string>{"adoptSync chrome: empty sync ignored"}));

  // A window listed with no tabs empties session s1, but s2's tab 3 stays.
  mru.adoptSync(Browser::chrome, "s1", {{.windowID = 1}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:chrome:s2:3"}));  // other sessions are not touched
}

TEST_F(MRUSync, ClosedTabsArePrunedButTabsNewerThanTheReportStay) {
  // Of these three, 5 and 9 are expected to be pruned as closed and 40 to stay as newer than the
  // report.
  known(Browser::chrome, "4f1c9a2e-77d0", {5, 9, 40});
  // The thumbnail of tab 5 is stored so the prune can be seen to drop it too.
  world.thumbnails().storeForTesting("tab:chrome:4f1c9a2e:5", {});
  mru.adoptSync(Browser::chrome, "4f1c9a2e-77d0",
                {{.windowID = 1,
                  .tabs = {tab(3, 1, 0, "https://three.example/"), tab(8, 1, 1, "https://eight.example/")}},
                 {.windowID = 2, .tabs = {tab(12, 2, 0, "https://twelve.example/")}}});
  EXPECT_FALSE(find("tab:chrome:4f1c9a2e:5"));
  EXPECT_FALSE(find("tab:chrome:4f1c9a2e:9"));
  EXPECT_TRUE(find("tab:chrome:4f1c9a2e:40"));
  EXPECT_FALSE(world.thumbnails().contains("tab:chrome:4f1c9a2e:5"));
  // The log line names the session by its eight-character prefix.
  EXPECT_EQ(
      world.debugLines().front(),
      R"(adoptSync chrome session=4f1c9a2e pruned closed=["tab:chrome:4f1c9a2e:5", "tab:chrome:4f1c9a2e:9"])");
}

TEST_F(MRUSync, EachWindowsActiveTabIsDatedInFocusOrderAndOnlyTheFocusedOneCountsAsUsed) {
  known(Browser::chrome, "s", {20});
  const double earlier = find("tab:chrome:s:20")->lastActivatedAt;
  // Advancing 100 seconds puts now() - 0.5 well after the tab's earlier date, so the max below
  // picks the new date.
  world.loop.advance(100);
  mru.adoptSync(
      Browser::chrome, "s",
      {{.windowID = 1, .tabs = {tab(10, 1, 0, "https://a.example/"), tab(11, 1, 1, "https://b.example/")}},
       {.windowID = 2, .focused = true, .tabs = {tab(20, 2, 0, "https://site.example/20", true)}},
       {.windowID = 3,
        .tabs = {tab(30, 3, 0, "https://c.example/"), tab(31, 3, 1, "https://d.example/", true)}}});
  // The focused window's tab was known: it becomes a use, dated half a second ago.
  EXPECT_EQ(find("tab:chrome:s:20")->lastActivatedAt, std::max(earlier, now() - 0.5));
  // Being the focused window's active tab makes it a real use, so seeded is cleared.
  EXPECT_FALSE(find("tab:chrome:s:20")->seeded);
  EXPECT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:s:20");
  // Window 1 has no active tab: its first tab stands in.
  ASSERT_TRUE(find("tab:chrome:s:10"));
  // Background windows' active tabs are dated in report order, one half-second step apart: window
  // 1 at 1.0 s ago and window 3 at 1.5 s ago, both seeded estimates.
  EXPECT_EQ(find("tab:chrome:s:10")->lastActivatedAt, now() - 1.0);
  EXPECT_TRUE(find("tab:chrome:s:10")->seeded);
  EXPECT_EQ(find("tab:chrome:s:31")->lastActivatedAt, now() - 1.5);
  // Inactive tabs of background windows get no entry.
  EXPECT_FALSE(find("tab:chrome:s:11") || find("tab:chrome:s:30"));

  // A known tab in a background window keeps its date.
  world.loop.advance(10);
  // Ten seconds later, window 1's active tab is reported again in an unfocused window.
  const double date = find("tab:chrome:s:10")->lastActivatedAt;
  mru.adoptSync(Browser::chrome, "s", {{.windowID = 1, .tabs = {tab(10, 1, 0, "https://a.example/", true)}}});
  EXPECT_EQ(find("tab:chrome:s:10")->lastActivatedAt, date);
}

TEST_F(MRUSync, ASyncTakenBeforeTheLatestReportsUndoesNeitherACloseNorAnActivation) {
  // Tab 1 is used, then tab 2 is used 30 seconds later, then tab 3 is reported with the final flag
  // false and removed.
  mru.tabActivated(Browser::chrome, "s", tab(1, 1, 0, "https://left.example/"), true);
  world.loop.advance(30);
  mru.tabActivated(Browser::chrome, "s", tab(2, 1, 1, "https://now.example/"), true);
  mru.tabActivated(Browser::chrome, "s", tab(3, 2, 0, "https://closed.example/"), false);
  mru.tabRemoved(Browser::chrome, "s", 3);
  // Half a second later, still within kReportOutranksSyncFor of those reports.
  world.loop.advance(0.5);
  // The snapshot still shows tab 1 active in the focused window and tab 3 open.
  const std::vector<SyncedWindow> stale{
      {.windowID = 1,
       .focused = true,
       .tabs = {tab(1, 1, 0, "https://left.example/", true), tab(2, 1, 1, "https://now.example/")}},
      {.windowID = 2, .tabs = {tab(3, 2, 0, "https://closed.example/", true)}}};
  mru.adoptSync(Browser::chrome, "s", stale);
  EXPECT_FALSE(find("tab:chrome:s:3"));
  // The stale focus on tab 1 is not adopted: tab 2, the latest report, stays focused.
  EXPECT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:s:2");
  ASSERT_TRUE(find("tab:chrome:s:1") && find("tab:chrome:s:2"));
  // recencyBefore(tab 2, tab 1) holding means tab 2 still ranks ahead of tab 1.
  EXPECT_TRUE(MRUManager::recencyBefore(*find("tab:chrome:s:2"), *find("tab:chrome:s:1")));

  // Later syncs are believed again.
  world.loop.advance(MRUManager::kReportOutranksSyncFor);
  // After kReportOutranksSyncFor has passed, the same snapshot is taken as truth: tab 3 returns
  // and tab 1 is focused.
  mru.adoptSync(Browser::chrome, "s", stale);
  EXPECT_TRUE(find("tab:chrome:s:3"));
  EXPECT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:s:1");
}

TEST_F(MRUSync, AFocusedPrivateTabIsSkippedWhilePrivateTabsAreNotListed) {
  auto secret = tab(1, 1, 0, "https://secret.example/", true);
  secret.isPrivate = true;
  // The focused window's only tab is private, and it is expected to be skipped.
  mru.adoptSync(Browser::chrome, "s",
                {{.windowID = 1, .focused = true, .tabs = {secret}},
                 {.windowID = 2, .tabs = {tab(2, 2, 0, "https://open.example/", true)}}});
  // Only window 2's active tab gets an entry.
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:chrome:s:2"}));
  // Skipping the private tab leaves window 2's tab first in order, so it takes the first step date
  // of half a second ago.
  EXPECT_EQ(mru.entries().front().lastActivatedAt, now() - 0.5);
  // No focused tab is recorded, because the focused window's tab was skipped.
  EXPECT_FALSE(mru.focusedTabID(Browser::chrome));
}

TEST_F(MRUSync, ScriptedEntriesGiveWayToTheExtensionAndGoWhenTheirTabIsNotListed) {
  // The arguments are URL, title, window key, one-based position, date and seeded flag; this used
  // touch is dated 20 seconds ahead.
  mru.touchScriptedTab(Browser::chrome, "https://a.example/", "A", "as:1", 1, now() + 20, false);
  // Gone's tab is not in the report, so its scripted entry is expected to go.
  mru.touchScriptedTab(Browser::chrome, "https://gone.example/", "Gone", "as:1", 2, now(), true);
  mru.touchScriptedTab(Browser::chrome, "https://b.example/", "B", "as:2", 1, now(), true);
  // The aux placeholder has no position; it is the one scripted entry that survives the sync.
  mru.touchScriptedTab(Browser::chrome, MRUManager::kAuxPlaceholderURL, "Settings", "aux", std::nullopt,
                       now(), false);
  // Tabs 1 and 2 match A's and B's URLs, so their extension entries replace the scripted ones.
  mru.adoptSync(Browser::chrome, "s",
                {{.windowID = 1, .tabs = {tab(1, 1, 0, "https://a.example/", true)}},
                 {.windowID = 2,
                  .tabs = {tab(2, 2, 0, "https://b.example/", true), tab(3, 2, 1, "https://x.example/")}}});
  // The scripted use of A carries over; B was only an estimate.
  EXPECT_EQ(find("tab:chrome:s:1")->lastActivatedAt, now() + 20);
  EXPECT_FALSE(find("tab:chrome:s:1")->seeded);
  EXPECT_TRUE(find("tab:chrome:s:2")->seeded);
  // Collects the URLs of scripted entries left after the sync.
  std::vector<std::string> scripted;
  for (const auto& e : mru.entries())
    if (e.source == TabSource::appleScript) scripted.push_back(*e.url);
  EXPECT_EQ(scripted, (std::vector<std::string>{MRUManager::kAuxPlaceholderURL}));
}

TEST_F(MRUSync, ARestartedSafariExtensionsOldEntriesMoveOntoItsNewTabsOrGo) {
  // Tab 100 is reported with the final flag true and tab 101 with false, both in the old session.
  mru.tabActivated(Browser::safari, "old", tab(100, 1, 0, "https://a.example/"), true);
  mru.tabActivated(Browser::safari, "old", tab(101, 1, 5, "https://closed.example/"), false);
  world.thumbnails().storeForTesting("tab:safari:old:100", {});
  const double used = find("tab:safari:old:100")->lastActivatedAt;
  world.loop.advance(30);

  // A sync under a new session id: old entries are matched to new tabs by URL, and unmatched ones
  // are dropped.
  mru.adoptSync(Browser::safari, "new",
                {{.windowID = 1,
                  .tabs = {tab(7, 1, 0, "https://a.example/"), tab(8, 1, 1, "https://b.example/", true)}}});
  // Tab 8, the active tab, is dated by this sync and so sorts ahead of tab 7, whose date carries
  // over from 30 seconds ago.
  EXPECT_EQ(ids(), (std::vector<std::string>{"tab:safari:new:8", "tab:safari:new:7"}));
  EXPECT_EQ(find("tab:safari:new:7")->lastActivatedAt, used);
  EXPECT_FALSE(find("tab:safari:new:7")->seeded);
  // Tab 100's thumbnail follows it to its new id.
  EXPECT_TRUE(world.thumbnails().contains("tab:safari:new:7"));
  // Tab 100 was migrated and tab 101, whose URL is absent, was dropped.
  EXPECT_EQ(world.debugLines().back(), "foreign-session reconcile safari: migrated=1 dropped=1");
}

TEST_F(MRUSync, TwoOldSafariEntriesOfOnePageLandOnTwoTabsTheMoreRecentFirst) {
  // Tab 100 is reported with the final flag false, then tab 101 five seconds later with true.
  mru.tabActivated(Browser::safari, "old", tab(100, 1, 4, "https://same.example/"), false);
  world.loop.advance(5);
  mru.tabActivated(Browser::safari, "old", tab(101, 1, 6, "https://same.example/"), true);
  // The new session has two tabs on the shared URL, at indexes 1 and 2.
  mru.adoptSync(Browser::safari, "new",
                {{.windowID = 1,
                  .tabs = {tab(1, 1, 0, "https://other.example/", true),
                           tab(2, 1, 1, "https://same.example/"), tab(3, 1, 2, "https://same.example/")}},
                 {.windowID = 2, .tabs = {}}});
  // The more recent, used entry lands on tab 2, the earlier match in tab order; the older seeded
  // one lands on tab 3.
  ASSERT_TRUE(find("tab:safari:new:2") && find("tab:safari:new:3"));
  EXPECT_FALSE(find("tab:safari:new:2")->seeded);  // the recent, used entry took the first match
  EXPECT_TRUE(find("tab:safari:new:3")->seeded);
  // Three entries: tab 1's from the sync, and the two migrated ones.
  EXPECT_EQ(mru.entries().size(), 3u);
}

TEST_F(MRUSync, SessionsSharingTheirFirstCharactersKeepTheSharedEntryWhenOneReplacesTheOther) {
  // Both sessions give tab 4 the id tab:safari:abcdefgh:4; the entry must survive the move.
  mru.tabActivated(Browser::safari, "abcdefgh-old", tab(4, 1, 0, "https://a.example/"), true);
  // The new session's id for tab 4 is the same as the old one's, so the entry is taken over, not
  // pruned and recreated.
  mru.adoptSync(Browser::safari, "abcdefgh-new",
                {{.windowID = 1, .tabs = {tab(4, 1, 0, "https://a.example/")}}});
  ASSERT_EQ(ids(), (std::vector<std::string>{"tab:safari:abcdefgh:4"}));
  // The entry keeps its id but now records the full new session string.
  EXPECT_EQ(mru.entries().front().session, "abcdefgh-new");
}

}  // namespace
}  // namespace velvix
