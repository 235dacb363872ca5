/*
 * Tests rankedForSwitcher, which filters the inventory down to entries that are still live and
 * orders them by recency. They also test resolvingOffScreenWindows, which checks the ranked
 * windows against Accessibility within a deadline. Several tests compare a ranking with the whole
 * inventory stable-sorted by MRUManager::recencyBefore. The order must hold after any mix of
 * changes, including rankings written into reused vectors together with their ListSources.
 * RankingWorld adds item builders and turns on debug logging so that debugLines() can be checked.
 * The last test covers the static helpers that pick closed windows and windowless processes from
 * Accessibility answers.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "Core/ChordSnapshot.hpp"
#include "Core/MRUManager.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

using test::TestWorld;

// Reduces a list to its ids so that failures print readable vectors.
std::vector<std::string> ids(const std::vector<SwitchableItem>& list) {
  std::vector<std::string> result;
  for (const auto& e : list) result.push_back(e.id);
  return result;
}

// Turns on debug logging so the snapshot passes' messages reach debugLines(), and adds builders
// for window, application and tab entries.
struct RankingWorld : TestWorld {
  RankingWorld() { defaults.set("debugLogging", true); }

  // The number need not be a real window, which lets tests add entries for closed or unknown
  // windows; the pid must be a launched application with a bundle id.
  SwitchableItem windowItem(platform::Pid pid, std::int64_t number, double at, bool seeded = false) {
    const std::string bundle = *desktop.app(pid)->bundleID;
    SwitchableItem item;
    item.id = SwitchableItem::windowItemID(bundle, number);
    item.bundleID = bundle;
    item.windowNumber = number;
    item.pid = pid;
    item.lastActivatedAt = at;
    item.seeded = seeded;
    return item;
  }
  SwitchableItem appItem(platform::Pid pid, double at) {
    // The optional item is dereferenced, so the pid must be known to the workspace.
    auto item = *SwitchableItem::appItem(*desktop.workspace().application(pid), at);
    return item;
  }
  SwitchableItem tabItem(const std::string& id, Browser browser, double at) {
    SwitchableItem item;
    item.id = id;
    item.kind = ItemKind::tab;
    item.browser = browser;
    // The bundle id comes from browsers::bundleID, which ties the tab to that browser's
    // application.
    item.bundleID = std::string(browsers::bundleID(browser));
    item.lastActivatedAt = at;
    return item;
  }
};

// Replaces every entry of the inventory with `entries`.
void refill(MRUManager& mru, const std::vector<SwitchableItem>& entries) {
  mru.removeWhere([](const SwitchableItem&) { return true; });
  mru.placeForTesting(entries);
}

TEST(RankedList, ExpiresOldTabsExceptTheFrontOneAndDropsTabsOfBrowsersNotRunning) {
  RankingWorld w;
  auto chrome = w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  (void)chrome;
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  // A 30-minute-old tab is listed only while it is the most recent entry.
  mru.placeForTesting({w.tabItem("tab:old", Browser::chrome, now - 1800)});
  EXPECT_EQ(ids(mru.rankedForSwitcher()), std::vector<std::string>{"tab:old"});
  // Once tab:newer is placed at now - 1, tab:old is no longer the most recent entry and its
  // 1800-second age expires it.
  mru.placeForTesting({w.tabItem("tab:newer", Browser::chrome, now - 1)});
  EXPECT_EQ(ids(mru.rankedForSwitcher()), std::vector<std::string>{"tab:newer"});

  // A tab of a browser that is not running goes; one without a browser stays.
  SwitchableItem orphan = w.tabItem("tab:orphan", Browser::chrome, now - 10);
  // Clearing browser leaves the tab with no browser. It stays, while the tab of a browser that is
  // not running is dropped.
  orphan.browser.reset();
  refill(mru, {w.tabItem("tab:safari", Browser::safari, now - 5), orphan});
  EXPECT_EQ(ids(mru.rankedForSwitcher()), std::vector<std::string>{"tab:orphan"});
}

TEST(RankedList, KeepsOnlyLiveWindowsAndApplicationsThatOwnOne) {
  RankingWorld w;
  auto editor = w.launchWithWindows("com.example.editor", "Editor", {"Doc"});
  auto idle = w.desktop.launch({.bundleID = "com.example.idle", .name = "Idle"});
  auto doc = w.desktop.windowsOf(editor)[0];
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  // Only doc at now - 3600 is a live window. 99999 and doc + 1000 are not windows on the desktop,
  // and Idle owns none, so only the first entry ranks even though the others are newer.
  mru.upsertApps({w.windowItem(editor, doc, now - 3600), w.windowItem(editor, 99999, now - 2),
                  w.appItem(idle, now - 1), w.windowItem(editor, doc + 1000, now - 60, true)});
  EXPECT_EQ(ids(mru.rankedForSwitcher()), std::vector<std::string>{mru.entries()[0].id});

  // With no window list at all, entries of living processes all stay.
  w.desktop.windowServerFaults.windowListFails = true;
  EXPECT_EQ(mru.rankedForSwitcher().size(), 4u);
  // A dead process's entries go even then.
  w.desktop.terminate(idle);
  EXPECT_EQ(mru.rankedForSwitcher().size(), 3u);

  // A list read with no window left in it is no missing list: the closed windows stay out.
  w.desktop.windowServerFaults.windowListFails = false;
  // The window list is read again and is now empty, so every window entry goes and no application
  // keeps a window.
  w.desktop.closeWindow(doc);
  EXPECT_TRUE(mru.rankedForSwitcher().empty());
}

TEST(RankedList, ListedTabsShadowTheirBrowsersApplicationAndWindows) {
  RankingWorld w;
  auto chrome = w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  // An application whose bundle id is as long as the browser's is not shadowed.
  auto other = w.launchWithWindows("com.google.Chrumb", "Chrumb", {"Doc"});
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  // The browser's application and window entries at now are newer than tab:a at now - 5, yet they
  // drop out because a tab of that browser is listed.
  mru.placeForTesting({w.appItem(chrome, now), w.windowItem(chrome, w.desktop.windowsOf(chrome)[0], now),
                       w.tabItem("tab:a", Browser::chrome, now - 5), w.appItem(other, now - 10)});
  EXPECT_EQ(ids(mru.rankedForSwitcher()), (std::vector<std::string>{"tab:a", "app:com.google.Chrumb"}));
}

TEST(RankedList, EqualDatesKeepTheInventorysOrderAndADateThatIsNotANumberRanksOldest) {
  RankingWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  const double now = w.loop.now(), nan = std::numeric_limits<double>::quiet_NaN();
  MRUManager& mru = w.mru();
  auto tab = [&](const std::string& id, double at, bool seeded = false) {
    auto item = w.tabItem(id, Browser::chrome, at);
    item.seeded = seeded;
    return item;
  };
  mru.placeForTesting({tab("tab:estimate", now, true), tab("tab:nan", nan), tab("tab:b", now - 5),
                       tab("tab:new", now), tab("tab:c", now - 5)});
  // Traced: tab:new at now comes first; tab:b and tab:c tie at now - 5 and keep inventory order;
  // tab:nan follows every dated live entry; tab:estimate is seeded and comes last despite its date
  // of now.
  EXPECT_EQ(ids(mru.rankedForSwitcher()),
            (std::vector<std::string>{"tab:new", "tab:b", "tab:c", "tab:nan", "tab:estimate"}));

  // Many ties and dates that are not numbers: every entry is ranked once, the dated ones first.
  std::vector<SwitchableItem> many;
  for (int i = 0; i < 60; ++i)
    many.push_back(tab("tab:" + std::to_string(i), i % 3 == 0 ? nan : now - i % 4));
  refill(mru, many);
  const auto list = mru.rankedForSwitcher();
  ASSERT_EQ(list.size(), 60u);
  // Only the first 40 slots are checked: the 40 dated entries must fill them before any NaN.
  for (std::size_t i = 0; i < 40; ++i) EXPECT_FALSE(std::isnan(list[i].lastActivatedAt)) << i;
}

TEST(RankedList, RankingAgainAfterTheInventoryChangedGivesTheRecencyOrder) {
  RankingWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  std::vector<SwitchableItem> tabs;
  for (int i = 0; i < 40; ++i)
    tabs.push_back(w.tabItem("tab:" + std::to_string(i), Browser::chrome, now - i / 2));
  mru.placeForTesting(tabs);
  mru.rankedForSwitcher();
  // The expected order applies no expiry filter, so every tab in this test must stay listed for
  // the check to pass.
  auto check = [&](const char* step) {
    auto expected = mru.entries();
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return MRUManager::recencyBefore(a, b); });
    EXPECT_EQ(ids(mru.rankedForSwitcher()), ids(expected)) << step;
  };
  SwitchableItem used = *mru.find("tab:30");
  used.lastActivatedAt = now + 1;  // one entry comes to the front
  mru.placeForTesting({used});
  check("one used");
  std::set<std::string> gone;
  for (int i = 3; i < 9; ++i) gone.insert("tab:" + std::to_string(i));
  mru.removeWhere([&](const SwitchableItem& e) { return gone.contains(e.id); });
  mru.placeForTesting({w.tabItem("tab:new", Browser::chrome, now - 2)});
  check("some gone, one new");
  auto redated = mru.entries();
  // Mirrors the dates: an entry at now - k moves to now - 200 + k, so the oldest becomes the
  // newest.
  for (auto& e : redated) e.lastActivatedAt = 2 * now - 200 - e.lastActivatedAt;  // the order turned around
  mru.placeForTesting(redated);
  check("all redated");
  std::set<std::string> firstFive;
  for (std::size_t i = 0; i < 5; ++i) firstFive.insert(mru.entries()[i].id);
  // Keeps five ids, so the last ranking follows a change that removed most of the inventory.
  mru.removeWhere([&](const SwitchableItem& e) { return !firstFive.contains(e.id); });
  check("most gone");
}

// Between chords a few entries change, one at a time or the whole list at once, with the loop
// running in between or not: each ranking reads every change since the one before.
TEST(RankedList, RankingsBetweenFewChangesReadEachChange) {
  RankingWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  w.launchWithWindows("com.apple.Safari", "Safari", {"Page"});
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  std::vector<SwitchableItem> tabs;
  // Tabs alternate between the two running browsers, with dates one second apart.
  for (int i = 0; i < 400; ++i)
    tabs.push_back(w.tabItem("tab:" + std::to_string(i), i % 2 ? Browser::safari : Browser::chrome, now - i));
  tabs[399].lastActivatedAt = now - MRUManager::kTabExpiry - 60;  // expired
  mru.placeForTesting(tabs);
  auto check = [&](const char* step) {
    auto expected = mru.entries();
    // The expected list drops entries dated before now - kTabExpiry, measured at the loop's
    // current time, then orders the rest by recencyBefore.
    const double cutOff = w.loop.now() - MRUManager::kTabExpiry;
    std::erase_if(expected, [&](const SwitchableItem& e) { return e.lastActivatedAt < cutOff; });
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return MRUManager::recencyBefore(a, b); });
    EXPECT_EQ(ids(mru.rankedForSwitcher()), ids(expected)) << step;
  };
  check("first");
  mru.markActivated("tab:250");  // a later date
  check("one used");
  SwitchableItem back = *mru.find("tab:399");
  back.lastActivatedAt = now - 30;  // no longer expired
  SwitchableItem estimated = *mru.find("tab:7");
  estimated.seeded = true;  // an estimate ranks after every real date
  SwitchableItem moved = *mru.find("tab:8");
  // tab:8 moves to the other browser and jumps to now + 5, changing both its browser and its rank.
  moved.browser = Browser::safari;
  moved.lastActivatedAt = now + 5;
  mru.placeForTesting({back, estimated, moved});
  check("three changed");
  // The same ranking must come out after the loop has run as before it.
  w.loop.runUntilIdle();
  check("three changed, the loop run");
  mru.removeWhere([](const SwitchableItem& e) { return e.id == "tab:0"; });
  mru.markActivated("tab:120");
  check("one gone, one used");
  w.loop.runUntilIdle();
  mru.markActivated("tab:121");
  // Marking the same id twice in a row must still leave it in one place in the ranking.
  mru.markActivated("tab:121");
  check("loop run after one gone, one used twice");
}

TEST(RankedList, LargeInventoriesRankByTheSameRulesAfterEveryDateChanged) {
  RankingWorld w;
  auto editor = w.launchWithWindows("com.example.editor", "Editor", {"Doc"});
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  // Entries that never expire, all of one application with a window.
  std::vector<SwitchableItem> apps(1200, w.appItem(editor, now));
  for (std::size_t i = 0; i < apps.size(); ++i) apps[i].id = "app:" + std::to_string(i);
  mru.upsertApps(apps);
  std::uint32_t seed = 7;
  auto check = [&](const char* step) {
    auto expected = mru.entries();
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return MRUManager::recencyBefore(a, b); });
    EXPECT_EQ(ids(mru.rankedForSwitcher()), ids(expected)) << step;
  };
  for (const char* step : {"first", "again", "once more"}) {
    auto redated = mru.entries();
    for (auto& e : redated) {
      // A fixed seed and a fixed update step make every run produce the same dates.
      seed = seed * 1664525u + 1013904223u;
      // Many equal dates, estimates among them, both zeros, and dates a whole day apart.
      const auto pick = (seed >> 8) % 64;
      e.lastActivatedAt = pick == 0   ? 0.0
                          : pick == 1 ? -0.0
                                      : now - static_cast<double>(pick % 40) * (pick % 3 ? 1 : 86400.5);
      // About one entry in five becomes an estimate.
      e.seeded = (seed >> 20) % 5 == 0;
    }
    mru.placeForTesting(redated);
    check(step);
  }
}

TEST(RankedList, RankingIntoAnEarlierChordsListLeavesNothingOfIt) {
  RankingWorld w;
  w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  auto editor = w.launchWithWindows("com.example.editor", "Editor", {"Doc"});
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  SwitchableItem window = w.windowItem(editor, w.desktop.windowsOf(editor)[0], now - 2);
  window.title = "Doc";
  SwitchableItem tab = w.tabItem("tab:a", Browser::chrome, now - 5);
  tab.url = "https://example.com/a";
  mru.placeForTesting({window, tab});
  // A longer list whose entries carry what the new ones lack.
  SwitchableItem earlier = w.tabItem("tab:earlier", Browser::chrome, now - 9);
  earlier.url = "https://example.com/a-much-longer-address-than-the-new-one";
  earlier.favIconURL = "https://example.com/icon.png";
  earlier.session = "session-of-an-earlier-chord";
  earlier.windowID = "17";
  earlier.isMinimized = true;
  // Three stale copies, one more than the two-entry result, so the ranking must shrink the list
  // and overwrite every field, not only those the new entries set.
  std::vector<SwitchableItem> list(3, earlier);
  // Ranks into the caller's vector, checked against a snapshot of the current window list and
  // running applications.
  mru.rankedForSwitcher(list, ChordSnapshot(w.windowList(), w.runningApps()));
  // Comparing whole items catches any url, favIconURL, session, windowID or isMinimized left from
  // the earlier list.
  EXPECT_EQ(list, mru.rankedForSwitcher());
  ASSERT_EQ(list.size(), 2u);
}

// The chords rank into two lists in turn, and copy only what is not already in its place: each
// list still comes out as a ranking into a new list would, whatever changed in between.
TEST(RankedList, ListsRankedIntoAgainShowEveryChangeSince) {
  RankingWorld w;
  auto editor = w.desktop.launch({.bundleID = "com.example.editor", .name = "Editor"});
  std::vector<std::int64_t> windows;
  for (int i = 0; i < 12; ++i)
    windows.push_back(w.desktop.addWindow(editor, {.title = "Doc " + std::to_string(i)}));
  MRUManager& mru = w.mru();
  const double start = w.loop.now();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // Window i is dated start - i, so Doc 0 is the newest.
    auto item = w.windowItem(editor, windows[i], start - static_cast<double>(i));
    item.title = "Doc " + std::to_string(i);
    mru.upsertApp(item);
  }
  std::array<std::vector<SwitchableItem>, 2> lists;
  std::array<MRUManager::ListSources, 2> sources;
  int chord = 0;
  const auto check = [&](const char* step) {
    // Each chord comes one second after the last. Chords alternate between lists[0] and lists[1],
    // and each list is always ranked with its own sources entry.
    w.loop.advance(1);
    auto& list = lists[static_cast<std::size_t>(chord % 2)];
    auto& from = sources[static_cast<std::size_t>(chord++ % 2)];
    const ChordSnapshot snapshot(w.windowList(), w.runningApps());
    mru.rankedForSwitcher(list, snapshot, &from);
    list = mru.resolvingOffScreenWindows(std::move(list), snapshot, &from);
    // The expected result is a fresh ranking, with no reused list or sources, passed through the
    // off-screen pass.
    EXPECT_EQ(list, mru.resolvingOffScreenWindows(mru.rankedForSwitcher())) << step;
  };
  check("first");
  check("second");
  mru.markActivated(mru.entries()[5].id);
  check("one used");
  check("the other list after it");
  auto renamed = w.windowItem(editor, windows[9], start - 9);
  renamed.title = "Doc 9, renamed";
  mru.upsertApp(renamed);
  check("one renamed");
  check("renamed, the other list");
  // Minimizing changes no inventory date, only what the off-screen pass reports, so both lists
  // must show it on their next ranking.
  w.desktop.setMinimized(windows[3], true);
  check("one minimized");
  check("minimized, the other list");
  w.desktop.setMinimized(windows[3], false);
  check("shown again");
  check("shown again, the other list");
  mru.removeItem(mru.entries()[0].id);
  // The new entry for windows[0] at start + 50 is newer than every other entry.
  auto added = w.windowItem(editor, windows[0], start + 50);
  added.title = "Doc 0 again";
  mru.upsertApp(added);
  check("one gone, one new");
  check("gone and new, the other list");
}

TEST(RankedList, OffScreenPassDropsClosedWindowsMarksMinimizedAndKeepsOtherSpaces) {
  RankingWorld w;
  auto editor = w.desktop.launch({.bundleID = "com.example.editor", .name = "Editor"});
  auto shown = w.desktop.addWindow(editor, {.title = "Shown"});
  auto minimized = w.desktop.addWindow(editor, {.title = "Minimized", .minimized = true});
  auto elsewhere = w.desktop.addWindow(editor, {.title = "Elsewhere", .space = 2});
  auto ghost = w.desktop.addWindow(editor, {.title = "Ghost", .minimized = true});
  // The ghost is still listed by the window server but no longer known to Accessibility; the
  // window on another Space is not listed by Accessibility either (as on the real system).
  w.desktop.window(ghost)->inAccessibility = false;
  w.desktop.window(elsewhere)->inAccessibility = false;
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  mru.upsertApps({w.windowItem(editor, shown, now), w.windowItem(editor, minimized, now - 1),
                  w.windowItem(editor, elsewhere, now - 2), w.windowItem(editor, ghost, now - 3)});
  // Traced: shown stays as it is; minimized is kept and marked; elsewhere is kept although
  // Accessibility does not list it; ghost, minimized and absent from Accessibility, is dropped as
  // closed.
  auto result = mru.resolvingOffScreenWindows(mru.rankedForSwitcher());
  ASSERT_EQ(ids(result),
            (std::vector<std::string>{mru.entries()[0].id, mru.entries()[1].id, mru.entries()[2].id}));
  EXPECT_FALSE(result[0].isMinimized);
  EXPECT_TRUE(result[1].isMinimized);
  // The last debug line names the dropped window's number.
  EXPECT_EQ(w.debugLines().back(),
            "snapshot dropped 1 closed-but-cached window(s): [" + std::to_string(ghost) + "]");
}

TEST(RankedList, WindowlessApplicationLosesItsEntriesButAMissingAnswerRemovesNothing) {
  RankingWorld w;
  auto chrome = w.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
  auto ghostly = w.desktop.addWindow(chrome, {.title = "Closing", .minimized = true});
  w.desktop.window(ghostly)->inAccessibility = false;  // Accessibility already reports no windows
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  mru.placeForTesting({w.tabItem("tab:a", Browser::chrome, now)});
  auto first = mru.rankedForSwitcher();
  ASSERT_EQ(first.size(), 1u);
  // Accessibility answers with no windows for the browser's pid, so its tab entry is dropped as
  // well.
  EXPECT_TRUE(mru.resolvingOffScreenWindows(first).empty());
  EXPECT_EQ(w.debugLines().back(),
            "snapshot dropped app and tab entries of windowless pid(s): [" + std::to_string(chrome) + "]");

  // Without Accessibility there is no answer, and nothing is removed.
  w.desktop.accessibilityTrusted = false;
  EXPECT_EQ(mru.resolvingOffScreenWindows(first).size(), 1u);
}

TEST(RankedList, OffScreenPassStopsAtItsDeadlineAndKeepsTheRest) {
  RankingWorld w;
  const double now = w.loop.now();
  MRUManager& mru = w.mru();
  std::vector<SwitchableItem> list;
  for (int i = 0; i < 4; ++i) {
    auto pid = w.desktop.launch({.bundleID = "com.example.slow" + std::to_string(i), .name = "Slow"});
    auto number = w.desktop.addWindow(pid, {.minimized = true});
    w.desktop.window(number)->inAccessibility = false;  // would count as closed if asked
    // Each query takes 0.2 seconds, so asking all four processes would take 0.8.
    w.desktop.app(pid)->axLatency = 0.2;
    list.push_back(w.windowItem(pid, number, now - i));
  }
  auto result = mru.resolvingOffScreenWindows(list);
  EXPECT_GT(result.size(), 0u);  // the processes not asked in time keep their windows
  // Elapsed simulated time must stay below 0.55 seconds, well short of the 0.8 a full pass would
  // need.
  EXPECT_LT(w.loop.elapsed(), 0.3 + 0.25 + 1e-6);
  auto lines = w.debugLines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "snapshot: off-screen check out of time; leaving the remaining apps' windows as they are"),
      lines.end());
}

TEST(RankedList, PureHelpers) {
  MRUManager::AXAnswers answers;
  // Pid 3 answers with no windows, pid 1 with windows 13 and 10, and pid 2 gives no answer; pid 4
  // is never asked.
  answers.add(3, std::vector<std::int64_t>{});
  answers.add(1, std::vector<std::int64_t>{13, 10});
  answers.add(2, std::nullopt);
  // Traced over the (window, pid) pairs: 11 is missing from pid 1's answer and is reported once
  // although it appears twice; 10 and 13 are listed; 12 is in the third argument and skipped; 20
  // has no answer and 30 was never asked, so neither counts as closed.
  EXPECT_EQ(MRUManager::closedWindowNumbers({{11, 1}, {10, 1}, {12, 1}, {13, 1}, {20, 2}, {30, 4}, {11, 1}},
                                            answers, {12}),
            (std::vector<std::int64_t>{11}));
  // Only pid 3 answered with an empty list; pid 1 has windows, and the missing answers for pids 2
  // and 4 remove nothing.
  EXPECT_EQ(MRUManager::pidsWithNoWindows({1, 2, 3, 4}, answers, {}), (std::vector<platform::Pid>{3}));
  // With 3 in the third argument it is left out, so no pid remains.
  EXPECT_TRUE(MRUManager::pidsWithNoWindows({3}, answers, {3}).empty());
}

}  // namespace
}  // namespace velvix
