/*
 * Checks how the MRU store drops entries: purgeDeadAndExpired works from entry age and the window
 * list, and reconcile compares stored tab URLs with a browser's enumerated live URLs. Each test
 * builds a ReconcileWorld, fills the store with placeForTesting or upsertApp, and changes the
 * simulated desktop. It then calls purge or reconcile several times, because most removals need
 * consecutive misses, counted as strikes. Debug logging is on so the exact removal lines can be
 * read back through debugLines.
 */
#include <gtest/gtest.h>

#include "Core/MRUManager.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

using test::TestWorld;

struct ReconcileWorld : TestWorld {
  // debugLogging must be set before the store logs, or debugLines stays empty and the log-line
  // expectations fail.
  ReconcileWorld() { defaults.set("debugLogging", true); }
  // Builds a Chrome tab entry dated age seconds before the loop clock; the default appleScript
  // source makes it a scripted entry, which reconcile handles apart from webExtension entries.
  SwitchableItem tab(const std::string& id, const std::string& url, double age,
                     TabSource source = TabSource::appleScript) {
    SwitchableItem e;
    e.id = id;
    e.kind = ItemKind::tab;
    e.browser = Browser::chrome;
    e.bundleID = "com.google.Chrome";
    e.url = url;
    // For example, age 26 * 60 dates the tab 26 minutes before now.
    e.lastActivatedAt = loop.now() - age;
    e.source = source;
    return e;
  }
  // Ids come back in store order, so the comparisons below also check ordering.
  std::vector<std::string> ids() {
    std::vector<std::string> result;
    for (const auto& e : mru().entries()) result.push_back(e.id);
    return result;
  }
};

// An editor window is launched so the window list can be read; without a readable list the purge
// removes nothing.
TEST(PurgeDeadAndExpired, ExpiresOldTabsButNotTheNewestEntry) {
  ReconcileWorld w;
  w.launchWithWindows("com.example.editor", "Editor", {"Doc"});
  // tab:old (26 minutes) is the newest entry and tab:older (30 minutes) the older one; only the
  // older is expected to go, tagged [expired] in the log.
  w.mru().placeForTesting(
      {w.tab("tab:old", "https://a/", 26 * 60), w.tab("tab:older", "https://b/", 30 * 60)});
  w.mru().purgeDeadAndExpired();
  EXPECT_EQ(w.ids(), std::vector<std::string>{"tab:old"});  // the newest entry of the store stays
  EXPECT_EQ(w.debugLines().back(), "purgeDeadAndExpired removed [\"tab:older[expired]\"]");
}

TEST(PurgeDeadAndExpired, WithoutAWindowListNothingIsRemoved) {
  ReconcileWorld w;
  w.mru().placeForTesting({w.tab("tab:a", "https://a/", 1), w.tab("tab:b", "https://b/", 3600)});
  // With the list unreadable, the purge keeps even the hour-old tab.
  w.desktop.windowServerFaults.windowListFails = true;  // the window list cannot be read
  w.mru().purgeDeadAndExpired();
  EXPECT_EQ(w.mru().entries().size(), 2u);
  // A list read with no window in it is an answer: the expired tab goes.
  w.desktop.windowServerFaults.windowListFails = false;
  w.mru().purgeDeadAndExpired();
  // Only tab:a, used one second ago, is left.
  EXPECT_EQ(w.mru().entries().size(), 1u);
}

// Window entries are keyed by windowItemID and dated now, so age alone never removes them here;
// only missing from the window list does.
TEST(PurgeDeadAndExpired, AWindowGoesOnlyAfterTwoConsecutiveMisses) {
  ReconcileWorld w;
  auto pid = w.launchWithWindows("com.example.editor", "Editor", {"A", "B"});
  auto windows = w.desktop.windowsOf(pid);
  for (auto number : windows) {
    SwitchableItem e;
    e.id = SwitchableItem::windowItemID("com.example.editor", number);
    e.bundleID = "com.example.editor";
    e.windowNumber = number;
    e.lastActivatedAt = w.loop.now();
    w.mru().upsertApp(e);
  }
  auto hiddenFromList = [&](std::int64_t number, bool hidden) {
    // In this test, a layer of 25 keeps the window out of the list the purge reads, and 0 puts it
    // back.
    w.desktop.window(number)->layer = hidden ? 25 : 0;
  };
  hiddenFromList(windows[0], true);
  w.mru().purgeDeadAndExpired();
  // One miss is only a strike, so both windows stay.
  EXPECT_EQ(w.mru().entries().size(), 2u);
  hiddenFromList(windows[0], false);  // back: its strike goes
  w.mru().purgeDeadAndExpired();
  hiddenFromList(windows[0], true);
  w.mru().purgeDeadAndExpired();
  // The earlier strike was cleared, so this miss is again only the first.
  EXPECT_EQ(w.mru().entries().size(), 2u);
  w.mru().purgeDeadAndExpired();
  // The second consecutive miss removes the window, logged with the [deadwin] tag.
  EXPECT_EQ(w.mru().entries().size(), 1u);
  EXPECT_EQ(w.debugLines().back(), "purgeDeadAndExpired removed [\"win:com.example.editor:" +
                                       std::to_string(windows[0]) + "[deadwin]\"]");
}

// The third argument, 3, is passed to every reconcile call in these tests; tab:fresh was used 3
// seconds ago, inside the six seconds, so it gets no strike.
TEST(Reconcile, AClosedTabLeavesAtItsThirdMissUnlessUsedInTheLastSixSeconds) {
  ReconcileWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Window"});
  w.mru().placeForTesting({w.tab("tab:closed", "https://gone/", 60), w.tab("tab:fresh", "https://fresh/", 3),
                           w.tab("tab:open", "https://open/", 60)});
  // reconcile returns the ids it removed, and the first two passes remove none.
  for (int pass = 1; pass <= 2; ++pass)
    EXPECT_TRUE(w.mru().reconcile(Browser::chrome, {"https://open/"}, 3).empty());
  EXPECT_EQ(w.mru().reconcileStrikes("tab:closed"), 2);
  EXPECT_EQ(w.mru().reconcileStrikes("tab:fresh"), 0);
  // The third consecutive miss removes tab:closed and reports it.
  EXPECT_EQ(w.mru().reconcile(Browser::chrome, {"https://open/"}, 3), std::set<std::string>{"tab:closed"});
  // The remaining order is newest first: tab:fresh (3 s) before tab:open (60 s).
  EXPECT_EQ(w.ids(), (std::vector<std::string>{"tab:fresh", "tab:open"}));
}

// A browser of tens of thousands of tabs lists them all at every chord: among them, a stored tab
// is found by its whole address, not taken for one that only ends like it and is as long.
TEST(Reconcile, AnEnumerationOfThousandsFindsEachTabByItsWholeAddress) {
  ReconcileWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Window"});
  w.mru().placeForTesting({w.tab("tab:open", "https://news.example.org/7/article-123", 60),
                           w.tab("tab:closed", "https://news.example.org/8/article-123", 60)});
  std::vector<std::string> live;
  // t % 7 gives only the prefixes 0 to 6, so the loop matches neither stored tab; t = 123 yields
  // .../4/article-123, with the same length and ending as both stored addresses.
  for (int t = 0; t < 20000; ++t)
    live.push_back("https://news.example.org/" + std::to_string(t % 7) + "/article-" + std::to_string(t));
  live.push_back("https://news.example.org/7/article-123");
  // Same length as tab:closed's address and the same ending, but a different path.
  live.push_back("https://news.example.org/9/article-123");  // as long as the closed one, same ending
  // Three passes give tab:closed its three misses; tab:open must match exactly and stay.
  for (int pass = 0; pass < 3; ++pass) w.mru().reconcile(Browser::chrome, live, 3);
  EXPECT_EQ(w.ids(), std::vector<std::string>{"tab:open"});
}

// Three stored tabs share one URL but only two are open, so one surplus entry is struck.
TEST(Reconcile, MoreStoredTabsOnAURLThanOpenOnesStrikeTheLeastRecent) {
  ReconcileWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Window"});
  w.mru().placeForTesting({w.tab("tab:1", "https://same/", 10), w.tab("tab:2", "https://same/", 30),
                           w.tab("tab:3", "https://same/", 20)});
  w.mru().reconcile(Browser::chrome, {"https://same/", "https://same/"}, 3);
  std::vector<int> strikes;
  for (const char* id : {"tab:1", "tab:2", "tab:3"}) strikes.push_back(w.mru().reconcileStrikes(id));
  // tab:2, the least recent at 30 seconds, takes the only strike.
  EXPECT_EQ(strikes, (std::vector<int>{0, 1, 0}));
}

TEST(Reconcile, ScriptedDuplicatesOfExtensionTabsGoAtOnceAndUnresolvableOnesAtTheFirstMiss) {
  ReconcileWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Window"});
  // tab:chrome:7 is an extension entry; tab:scripted is a scripted entry on the same URL.
  w.mru().placeForTesting({w.tab("tab:chrome:7", "https://dup/", 60, TabSource::webExtension),
                           w.tab("tab:scripted", "https://dup/", 60),
                           w.tab("tab:failed", "https://failed/", 60)});
  w.mru().noteUnresolvableTab("tab:failed", Browser::chrome);
  ASSERT_TRUE(w.mru().isUnresolvable("tab:failed"));
  // tab:scripted goes at once as a duplicate of the extension entry, and tab:failed goes at its
  // first miss because it was noted as unresolvable.
  auto removed = w.mru().reconcile(Browser::chrome, {"https://dup/"}, 3);
  EXPECT_EQ(removed, (std::set<std::string>{"tab:scripted", "tab:failed"}));
  // The log counts the two causes apart: dup=1 for the duplicate and strike=1 for the unresolvable
  // tab.
  EXPECT_EQ(w.debugLines().back(),
            "reconcile chrome liveKeys=1 removed=[\"tab:scripted\", \"tab:failed\"] (dup=1 strike=1)");
}

TEST(Reconcile, EmptyEnumerationCountsOnlyWhenTheBrowserProvablyHasNoWindow) {
  ReconcileWorld w;
  auto chrome = w.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
  // Chrome runs with a single window on Space 2 that Accessibility does not list, so the browser
  // cannot be shown to have no window.
  auto elsewhere = w.desktop.addWindow(chrome, {.space = 2});
  w.desktop.window(elsewhere)->inAccessibility = false;  // Accessibility lists no window of it
  SwitchableItem aux = w.tab("tab:aux", MRUManager::kAuxPlaceholderURL, 60);
  w.mru().placeForTesting({w.tab("tab:a", "https://a/", 60), aux});
  // Three empty enumerations in a row are all ignored while that window exists.
  for (int i = 0; i < 3; ++i) w.mru().reconcile(Browser::chrome, {}, 3);
  EXPECT_EQ(w.mru().entries().size(), 2u);  // its window is on another Space
  EXPECT_EQ(w.debugLines().back(), "reconcile chrome: empty enumeration ignored");

  // With no window left, an empty enumeration counts as a miss for every stored tab.
  w.desktop.closeWindow(elsewhere);
  for (int i = 0; i < 3; ++i) w.mru().reconcile(Browser::chrome, {}, 3);
  // After three empty passes tab:a is gone; the aux placeholder entry is kept.
  EXPECT_EQ(w.ids(), std::vector<std::string>{"tab:aux"});  // the placeholder is never struck

  // A second world where Chrome was never launched: empty enumerations remove nothing.
  ReconcileWorld notRunning;
  notRunning.mru().placeForTesting({notRunning.tab("tab:a", "https://a/", 60)});
  for (int i = 0; i < 3; ++i) notRunning.mru().reconcile(Browser::chrome, {}, 3);
  EXPECT_EQ(notRunning.mru().entries().size(), 1u);
}

TEST(Reconcile, FailedScriptedActivationVerifiesTheBrowserOncePerInterval) {
  ReconcileWorld w;
  auto chrome = w.launchWithWindows("com.google.Chrome", "Google Chrome", {});
  auto window = w.desktop.addWindow(chrome, {.title = "Window"});
  w.desktop.addTab(window, {.title = "Open", .url = "https://open/"});
  // Sets the simulated automation permission value for Chrome before the services read it.
  w.desktop.privacy.automation["com.google.Chrome"] = 0;
  // Creates the services so the permission refresh and the scheduled check have something to run
  // on.
  w.services();
  w.permissions().refreshAutomationStatus(Browser::chrome);
  w.loop.advance(1);
  w.mru().placeForTesting({w.tab("tab:failed", "https://failed/", 60)});
  // Baseline script-run count, taken after setup so only runs caused by the notes below are
  // counted.
  const int runs = w.desktop.scriptRuns;
  w.mru().noteUnresolvableTab("tab:failed", Browser::chrome);
  // Two notes in a row lead to one enumeration script after the loop advances, not two.
  w.mru().noteUnresolvableTab("tab:failed", Browser::chrome);
  w.loop.advance(1);
  EXPECT_EQ(w.desktop.scriptRuns, runs + 1);
  EXPECT_TRUE(w.mru().entries().empty());  // unresolvable and missing: gone at the first enumeration
  // Noting an id that has no entry schedules nothing, so no further script runs after two more
  // seconds.
  w.mru().noteUnresolvableTab("tab:unknown", Browser::chrome);  // no such entry: nothing
  w.loop.advance(2);
  EXPECT_EQ(w.desktop.scriptRuns, runs + 1);
}

}  // namespace
}  // namespace velvix
