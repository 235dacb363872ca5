/*
 * Checks how tab entries are named and merged: tabItemID and stableHash, the isIdentifyingURL
 * test, touchScriptedTab's merge rules, apply of an extension report, purgeTabs, refreshFrontTab
 * and the thumbnail a use asks for. extensionTab builds webExtension entries with no session,
 * placed straight into the store with placeForTesting. The tests then drive TestWorld's loop and
 * desktop and read entries() and thumbnails().
 */
#include <gtest/gtest.h>

#include "Core/MRUManager.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

using test::TestWorld;

// Builds a webExtension tab entry whose id has no session part, such as tab:chrome:5.
SwitchableItem extensionTab(Browser browser, std::int64_t tabID, std::string url, double at,
                            bool seeded = false) {
  SwitchableItem e;
  e.id = MRUManager::tabItemID(browser, std::nullopt, tabID);
  e.kind = ItemKind::tab;
  e.browser = browser;
  e.bundleID = std::string(browsers::bundleID(browser));
  e.tabID = tabID;
  e.url = std::move(url);
  e.lastActivatedAt = at;
  e.seeded = seeded;
  e.source = TabSource::webExtension;
  return e;
}

TEST(TabIdentifiers, ExtensionAndScriptedForms) {
  // A session is cut to its first eight characters in the id.
  EXPECT_EQ(MRUManager::tabItemID(Browser::chrome, std::string("4f1c9a2e-77d0"), 1234),
            "tab:chrome:4f1c9a2e:1234");
  EXPECT_EQ(MRUManager::tabItemID(Browser::safari, std::nullopt, 87), "tab:safari:87");
  // An empty session is written like no session at all.
  EXPECT_EQ(MRUManager::tabItemID(Browser::chrome, std::string(""), 12), "tab:chrome:12");
  // A session shorter than eight characters is used whole.
  EXPECT_EQ(MRUManager::tabItemID(Browser::chrome, std::string("abc"), 12), "tab:chrome:abc:12");
  // These fixed values pin stableHash's output, which the scripted-tab ids below embed.
  EXPECT_EQ(MRUManager::stableHash(""), "cbf29ce484222325");
  EXPECT_EQ(MRUManager::stableHash("abc"), "e71fa2190541574b");
  // The check is case-sensitive: only the exact text about:blank and the empty URL are not
  // identifying.
  EXPECT_FALSE(MRUManager::isIdentifyingURL("about:blank"));
  EXPECT_FALSE(MRUManager::isIdentifyingURL(""));
  EXPECT_TRUE(MRUManager::isIdentifyingURL("About:blank"));

  TestWorld world;
  MRUManager& mru = world.mru();
  // A blank page has no identifying URL, so its id is built from the window key "1", a hash of the
  // URL and the position.
  mru.touchScriptedTab(Browser::chrome, "about:blank", "", "1", 3, 100, true);
  EXPECT_TRUE(mru.find("tab:chrome:win:1:url:e54c74fe9d82c1ea:at:3"));
}

// The hash is printed without zero padding, so a leading zero nibble shortens it.
TEST(TabIdentifiers, HashesWithLeadingZerosAreWrittenShort) {
  // Search for a text whose hash starts with a zero nibble: it must print fewer than 16 digits.
  for (int i = 0; i < 1000; ++i) {
    const std::string text = "t" + std::to_string(i);
    const std::string hash = MRUManager::stableHash(text);
    // A hash shorter than 16 digits must not begin with '0'.
    if (hash.size() < 16) {
      EXPECT_NE(hash.front(), '0');
      return;
    }
  }
  FAIL() << "no short hash found";
}

TEST(ScriptedTabs, EmptyURLChangesNothingAndExtensionEntriesStandForTheirURL) {
  TestWorld world;
  MRUManager& mru = world.mru();
  // An empty URL creates no entry.
  mru.touchScriptedTab(Browser::chrome, "", "t", "1", 1, 100, false);
  EXPECT_TRUE(mru.entries().empty());

  mru.placeForTesting({extensionTab(Browser::chrome, 5, "https://a.example/", 100, true)});
  // A seeded touch leaves the matching extension entry as it is and adds no scripted entry.
  mru.touchScriptedTab(Browser::chrome, "https://a.example/", "A", "1", 1, 200, true);  // seeded: nothing
  EXPECT_EQ(mru.entries().size(), 1u);
  EXPECT_TRUE(mru.entries()[0].seeded);
  // A used touch on the same URL updates the extension entry's date and clears seeded, still
  // without a second entry.
  mru.touchScriptedTab(Browser::chrome, "https://a.example/", "A", "1", 1, 200, false);
  EXPECT_EQ(mru.entries().size(), 1u);
  EXPECT_EQ(mru.entries()[0].lastActivatedAt, 200);
  EXPECT_FALSE(mru.entries()[0].seeded);

  // Another browser with the same URL gets an entry of its own.
  world.desktop.launch({.bundleID = "com.apple.Safari", .name = "Safari"});
  // A URL match in Chrome does not stand in for Safari, so a new appleScript entry is added.
  mru.touchScriptedTab(Browser::safari, "https://a.example/", "A", "9", 1, 300, false);
  EXPECT_EQ(mru.entries().size(), 2u);
  EXPECT_EQ(mru.entries()[1].source, TabSource::appleScript);
}

TEST(ScriptedTabs, IdentityByWindowURLAndPositionForBlankPages) {
  TestWorld world;
  MRUManager& mru = world.mru();
  // Blank pages at positions 2 and 5 of the same window become two entries.
  mru.touchScriptedTab(Browser::chrome, "about:blank", "", "1", 2, 100, false);
  mru.touchScriptedTab(Browser::chrome, "about:blank", "", "1", 5, 100, false);
  // An identifying URL in the same window merges touches at positions 1 and 4 into one entry.
  mru.touchScriptedTab(Browser::chrome, "https://b.example/", "B", "1", 1, 100, false);
  mru.touchScriptedTab(Browser::chrome, "https://b.example/", "B", "1", 4, 100, false);
  // The same URL in window "2" is a separate entry, for four in all.
  mru.touchScriptedTab(Browser::chrome, "https://b.example/", "B", "2", 1, 100, false);
  EXPECT_EQ(mru.entries().size(), 4u);
  // Entries were all dated 100, so they stay in the order they were created.
  EXPECT_EQ(mru.entries()[0].title, "about:blank");  // a new entry without a title shows its URL
  // Entry 2 is B in window 1: its last touch was at position 4, stored as index 3.
  EXPECT_EQ(mru.entries()[2].tabIndex, 3);           // the last touch's position, 0-based
}

TEST(ScriptedTabs, TouchesNeverLetEstimatesBeatUseAndKeepPositionsWhenNotGiven) {
  TestWorld world;
  MRUManager& mru = world.mru();
  mru.touchScriptedTab(Browser::chrome, "https://c.example/", "C", "1", 1, 500, false);
  // e is a reference into the store; it stays valid below because no touch adds an entry.
  const SwitchableItem& e = mru.entries()[0];
  EXPECT_EQ(e.tabIndex, 0);
  // The older date, the empty title and the missing position all leave the entry's fields as shown
  // below.
  mru.touchScriptedTab(Browser::chrome, "https://c.example/", "", "1", std::nullopt, 400, false);
  EXPECT_EQ(e.lastActivatedAt, 500);         // older date kept
  EXPECT_EQ(e.title, "https://c.example/");  // an empty title falls back to the address
  EXPECT_EQ(e.tabIndex, 0);                  // no position: unchanged
  // A seeded touch dated later than the stored use still leaves the date alone.
  mru.touchScriptedTab(Browser::chrome, "https://c.example/", "C", "1", 1, 900, true);
  EXPECT_EQ(e.lastActivatedAt, 500);  // a seeding never moves a used entry
}

TEST(TabEntries, ApplyCopiesWhatTheExtensionReported) {
  TestWorld world;
  MRUManager& mru = world.mru();
  auto e = extensionTab(Browser::chrome, 1, "https://old.example/", 10);
  e.title = "Old";
  e.favIconURL = "https://old.example/icon.png";
  e.tabIndex = 3;
  mru.placeForTesting({e});
  // A redacted report keeps the stored title, URL and favicon, while the tab index, window and tab
  // id are still taken from it.
  mru.apply(TabPack{.tabID = 2,
                    .windowID = 7,
                    .tabIndex = -1,
                    .title = "New",
                    .url = "https://new.example/",
                    .favIconURL = std::string(""),
                    .redacted = true},
            0);
  EXPECT_EQ(mru.entries()[0].title, "Old");
  EXPECT_EQ(mru.entries()[0].url, "https://old.example/");
  EXPECT_EQ(mru.entries()[0].favIconURL, "https://old.example/icon.png");
  // A tab index of -1 clears the stored position.
  EXPECT_EQ(mru.entries()[0].tabIndex, std::nullopt);
  // The window id is stored as text.
  EXPECT_EQ(mru.entries()[0].windowID, "7");
  EXPECT_EQ(mru.entries()[0].tabID, 2);
  // A report that is not redacted replaces the title; an empty title falls back to the URL.
  mru.apply(TabPack{.tabID = 2, .windowID = 7, .tabIndex = 0, .title = "", .url = "https://new.example/"}, 0);
  EXPECT_EQ(mru.entries()[0].title, "https://new.example/");
}

TEST(TabEntries, PurgingABrowserLeavesOthersAndDropsItsPictures) {
  TestWorld world;
  MRUManager& mru = world.mru();
  SwitchableItem app;
  app.id = "app:com.google.Chrome";
  app.bundleID = "com.google.Chrome";
  mru.placeForTesting({extensionTab(Browser::chrome, 1, "https://a/", 10),
                       extensionTab(Browser::safari, 1, "https://a/", 10), app});
  // Two enumerations of Chrome's tabs missed the tab; then the user went back to it.
  for (int pass = 0; pass < 2; ++pass) mru.reconcile(Browser::chrome, {"https://elsewhere/"}, 3);
  // Two misses left tab:chrome:1 with two strikes before the purge.
  ASSERT_EQ(mru.reconcileStrikes("tab:chrome:1"), 2);
  // Reactivating the tab makes it the focused tab, which the purge must clear too.
  mru.tabActivated(Browser::chrome, std::nullopt, TabPack{.tabID = 1, .windowID = 1, .url = "https://a/"},
                   true);
  ASSERT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:1");
  world.thumbnails().storeForTesting("app:com.google.Chrome", {});
  world.thumbnails().storeForTesting("tab:chrome:1", {});
  // Removes Chrome's tab entries only; Safari's tab and Chrome's app entry stay.
  mru.purgeTabs(Browser::chrome);
  EXPECT_EQ(mru.entries().size(), 2u);
  // Every thumbnail goes, the Chrome app entry's included.
  EXPECT_EQ(world.thumbnails().count(), 0u);
  EXPECT_EQ(mru.reconcileStrikes("tab:chrome:1"), 0);
  EXPECT_FALSE(mru.focusedTabID(Browser::chrome));
  // With no focused tab, refreshing changes nothing.
  mru.refreshFrontTab(Browser::chrome, 999);  // nothing focused any more
}

TEST(TabEntries, RefreshFrontTabMovesTheFocusedTabsDate) {
  TestWorld world;
  MRUManager& mru = world.mru();
  mru.tabActivated(Browser::chrome, std::nullopt, TabPack{.tabID = 1, .windowID = 1, .url = "https://a/"},
                   true);
  // The store now holds tab 1 as a seeded estimate dated 10, while focus still names tab:chrome:1.
  mru.placeForTesting({extensionTab(Browser::chrome, 1, "https://a/", 10, true)});  // an estimate of long ago
  // A date of 5 is older than the stored 10: the date stays but the entry counts as used.
  mru.refreshFrontTab(Browser::chrome, 5);
  EXPECT_EQ(mru.entries()[0].lastActivatedAt, 10);
  EXPECT_FALSE(mru.entries()[0].seeded);
  // A newer date moves the focused entry forward.
  mru.refreshFrontTab(Browser::chrome, 50);
  EXPECT_EQ(mru.entries()[0].lastActivatedAt, 50);
  // The focused tab was closed: its entry is gone, and no other entry stands in for it.
  mru.tabActivated(Browser::chrome, std::nullopt, TabPack{.tabID = 2, .windowID = 1, .url = "https://b/"},
                   true);
  // Focus still names tab 2, but its entry is gone.
  mru.tabRemoved(Browser::chrome, std::nullopt, 2);
  ASSERT_EQ(mru.focusedTabID(Browser::chrome), "tab:chrome:2");
  // Refreshing leaves the remaining tab's date at 50.
  mru.refreshFrontTab(Browser::chrome, 90);
  EXPECT_EQ(mru.entries()[0].lastActivatedAt, 50);
}

// Chrome runs with one window, so a used touch can be followed by a picture of the front window.
TEST(TabEntries, AUsedTabAsksForAPictureOfItsBrowsersFrontWindowOnceItSettles) {
  TestWorld world;
  auto chrome = world.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  (void)chrome;
  // The touch is a use, not a seed, and is dated now.
  world.mru().touchScriptedTab(Browser::chrome, "https://a/", "A", "1", 1, world.loop.now(), false);
  // Two seconds later the picture is stored under Chrome's app entry id.
  world.loop.advance(2);
  EXPECT_TRUE(world.thumbnails().contains("app:com.google.Chrome"));

  // With Chrome not running, the same touch takes no screenshot.
  TestWorld notRunning;
  notRunning.mru().touchScriptedTab(Browser::chrome, "https://a/", "A", "1", 1, notRunning.loop.now(), false);
  notRunning.loop.advance(2);
  EXPECT_EQ(notRunning.desktop.screenshotsTaken, 0);
}

}  // namespace
}  // namespace velvix
