/*
 * Tests of AppMonitor driven through a simulated desktop and clock. MonitorWorld starts the
 * services and then the monitor. Tests launch applications, switch focus, raise windows, terminate
 * processes, grant automation and advance the loop. They then check the MRU list, stored
 * thumbnails, the count of script runs and posted notifications. find gives null for an id the MRU
 * list lacks. win builds the window item ID of a process's front window.
 */
#include <gtest/gtest.h>

#include "Core/AppMonitor.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

using test::TestWorld;

struct MonitorWorld : TestWorld {
  MonitorWorld() {
    services();
    // The monitor is started after services(), since it works through the services they set up.
    appMonitor().start();
  }
  const SwitchableItem* find(const std::string& id) { return mru().find(id); }
  std::string win(platform::Pid pid) {
    // Takes the front entry of windowsOf, so the process must have a bundle ID and at least one
    // window.
    return SwitchableItem::windowItemID(*desktop.app(pid)->bundleID, desktop.windowsOf(pid).front());
  }
};

TEST(AppMonitor, SwitchingDatesTheNewApplicationNowAndTheOldOneJustBefore) {
  MonitorWorld w;
  auto a = w.launchWithWindows("com.example.a", "A", {"A1"});
  auto b = w.launchWithWindows("com.example.b", "B", {"B1"});
  w.desktop.activate(a);
  w.loop.advance(2);
  // Taken before B is activated: B is expected to be dated at about this moment and A about 0.75 s
  // earlier, within 0.05 s.
  const double switchedAt = w.loop.now();
  w.desktop.activate(b);
  w.loop.runUntilIdle();
  ASSERT_TRUE(w.find(w.win(a)) && w.find(w.win(b)));
  // Each handler dates at its own moment (Accessibility calls take a little time in between).
  EXPECT_NEAR(w.find(w.win(b))->lastActivatedAt, switchedAt, 0.05);
  EXPECT_NEAR(w.find(w.win(a))->lastActivatedAt, switchedAt - 0.75, 0.05);
  auto ranked = w.mru().rankedForSwitcher();
  EXPECT_EQ(ranked[0].id, w.win(b));
  EXPECT_EQ(ranked[1].id, w.win(a));
}

TEST(AppMonitor, AfterTheSwitcherActivatedNothingIsRecordedForOneSecondThenWhatThePersonKeptInFrontIs) {
  MonitorWorld w;
  auto a = w.launchWithWindows("com.example.a", "A", {"A1"});
  auto b = w.launchWithWindows("com.example.b", "B", {"B1"});
  w.desktop.activate(a);
  w.loop.advance(1);
  const std::size_t before = w.mru().entries().size();
  // Without a pid the hold records nothing for the activation that follows, so after runUntilIdle
  // the list has the same size and B has no entry.
  w.appMonitor().suppressAutoTrackingAfterActivation();
  w.desktop.activate(b);
  w.loop.runUntilIdle();
  EXPECT_EQ(w.mru().entries().size(), before);  // B was not bumped
  EXPECT_FALSE(w.find(w.win(b)));

  // The switcher brought A forward, and the person clicked B within the hold and stayed there:
  // B is recorded once the hold is over.
  w.desktop.activate(a);
  w.loop.advance(2);
  // The hold names A, the application the switcher brought forward. B comes forward 0.3 s in and
  // is still unrecorded at 0.6 s. After 2.6 s in all, B is recorded and ranked first.
  w.appMonitor().suppressAutoTrackingAfterActivation(a);
  w.loop.advance(0.3);
  w.desktop.activate(b);
  w.loop.advance(0.3);
  EXPECT_FALSE(w.find(w.win(b)));
  w.loop.advance(2);
  ASSERT_TRUE(w.find(w.win(b)));
  EXPECT_EQ(w.mru().rankedForSwitcher().front().id, w.win(b));
}

TEST(AppMonitor, WindowFocusPollCapturesTheWindowLeftAndBumpsTheNewFront) {
  MonitorWorld w;
  auto pid = w.launchWithWindows("com.example.a", "A", {"First", "Second"});
  auto windows = w.desktop.windowsOf(pid);  // front to back: Second, First
  w.desktop.activate(pid);
  // After 1.5 s the window-focus poll is expected to follow the active process.
  w.loop.advance(1.5);
  ASSERT_EQ(w.appMonitor().windowFocusPollPID(), pid);
  w.desktop.raiseWindow(windows[1]);  // the user brings "First" forward
  w.loop.advance(3);
  const auto* first = w.find(SwitchableItem::windowItemID("com.example.a", windows[1]));
  ASSERT_TRUE(first);
  // Recorded from the poll, so the entry is not marked as seeded.
  EXPECT_FALSE(first->seeded);
  // The window that was left gets a thumbnail when the poll sees the front change.
  EXPECT_TRUE(w.thumbnails().contains(SwitchableItem::windowItemID("com.example.a", windows[0])));
  EXPECT_EQ(w.mru().rankedForSwitcher().front().id, first->id);
}

TEST(AppMonitor, OneOfTwoInstancesQuittingTakesOnlyItsOwnEntries) {
  MonitorWorld w;
  auto one = w.launchWithWindows("com.google.Chrome", "Google Chrome", {"One"});
  auto two = w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Two"});
  SwitchableItem tab;
  tab.id = "tab:chrome:1";
  tab.kind = ItemKind::tab;
  tab.browser = Browser::chrome;
  tab.bundleID = "com.google.Chrome";
  SwitchableItem ofOne;
  ofOne.id = "app:com.google.Chrome";
  ofOne.bundleID = "com.google.Chrome";
  ofOne.pid = one;
  // Empties the list so that only the two entries placed next are present.
  w.mru().removeWhere([](const SwitchableItem&) { return true; });  // the two entries below alone
  w.mru().placeForTesting({tab, ofOne});
  w.thumbnails().storeForTesting("app:com.google.Chrome", {});
  w.desktop.terminate(one);
  w.loop.runUntilIdle();
  ASSERT_EQ(w.mru().entries().size(), 1u);
  EXPECT_EQ(w.mru().entries()[0].id, "tab:chrome:1");
  // With the first instance gone, only its app entry and that entry's thumbnail go; the tab stays
  // while the other instance still runs.
  EXPECT_FALSE(w.thumbnails().contains("app:com.google.Chrome"));

  w.desktop.terminate(two);  // the last instance: tabs go, the bridge is told
  int statusChanges = 0;
  // Registered after terminate but before runUntilIdle, so the termination is handled while the
  // observer listens and exactly one status change is counted.
  auto observation = w.notifications().observe(BrowserBridge::kStatusChangedNotification,
                                               [&](const auto&) { ++statusChanges; });
  w.loop.runUntilIdle();
  EXPECT_TRUE(w.mru().entries().empty());
  EXPECT_EQ(statusChanges, 1);
}

TEST(AppMonitor, ReconcilePassScriptsOnlyGrantedBrowsersAndNothingWhenIdle) {
  MonitorWorld w;
  auto chrome = w.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
  auto window = w.desktop.addWindow(chrome, {.title = "Window"});
  w.desktop.addTab(window, {.title = "Open", .url = "https://open/"});
  w.desktop.privacy.automation["com.google.Chrome"] = 0;
  // Runs 12.5 s, past the first reconcile pass; the script count after it is the baseline for the
  // passes that follow.
  w.loop.advance(12.5);  // first pass: no cached status yet, so only a background refresh
  const int afterFirst = w.desktop.scriptRuns;
  w.loop.advance(12);  // second pass: granted now, the live tabs are asked for
  EXPECT_EQ(w.desktop.scriptRuns, afterFirst + 1);
  // 400 s of reported idle time makes the next pass script nothing.
  w.desktop.setIdle(400);
  w.loop.advance(12);
  EXPECT_EQ(w.desktop.scriptRuns, afterFirst + 1);  // idle: nothing is scripted
  // With a chord open the pass is held back even once input is no longer idle.
  w.appMonitor().chordBegan();
  w.desktop.setIdle(0);
  w.loop.advance(12);
  EXPECT_EQ(w.desktop.scriptRuns, afterFirst + 1);  // a chord is open: the pass waits
}

// Freshness counts from the ask, not from its answer: a chord's start scripts the browser again only
// when no ask went out lately.
TEST(AppMonitor, ATabSnapshotIsFreshForAWhileFromWhenItWasAskedFor) {
  MonitorWorld w;
  auto chrome = w.launchWithWindows("com.google.Chrome", "Google Chrome", {"Page"});
  w.desktop.privacy.automation["com.google.Chrome"] = 0;
  w.permissions().refreshAutomationStatus(Browser::chrome);
  w.loop.advance(1);
  // False before any ask, since there is no ask time to measure from.
  EXPECT_FALSE(w.appMonitor().tabSnapshotTakenWithin(1.5));  // never asked
  w.appMonitor().snapshotCurrentTab(*w.desktop.workspace().application(chrome), false);
  EXPECT_TRUE(w.appMonitor().tabSnapshotTakenWithin(1.5));
  w.loop.advance(2);
  // Two seconds later the ask is older than the 1.5 s window, so the snapshot counts as stale.
  EXPECT_FALSE(w.appMonitor().tabSnapshotTakenWithin(1.5));
}

TEST(AppMonitor, SafariPrivateFrontWindowIsRememberedAndNeverPictured) {
  MonitorWorld w;
  auto safari = w.desktop.launch({.bundleID = "com.apple.Safari", .name = "Safari"});
  auto normal = w.desktop.addWindow(safari, {.title = "Work"});
  w.desktop.addTab(normal, {.title = "Work", .url = "https://work/"});
  auto secret = w.desktop.addWindow(safari, {.title = "Work"});
  // Same window and tab title as the normal window, so only the private flag and the title suffix
  // tell them apart.
  w.desktop.addTab(secret, {.title = "Work", .url = "https://work/"});
  w.desktop.window(secret)->isPrivate = true;
  w.desktop.window(secret)->title = "Work \u2014 Private";  // its Accessibility title carries the suffix
  w.desktop.window(secret)->scriptName = "Work";
  w.desktop.privacy.automation["com.apple.Safari"] = 0;
  w.permissions().refreshAutomationStatus(Browser::safari);
  w.loop.advance(1);
  w.desktop.activate(safari);
  w.loop.advance(2);
  EXPECT_TRUE(w.appMonitor().frontWindowIsPrivate(safari));
  // While the private window is in front, no tab entry is recorded for it.
  for (const auto& e : w.mru().entries()) EXPECT_NE(e.kind, ItemKind::tab) << e.id;
  w.preferences().includePrivateTabs.set(true);
  // Once private tabs are to be included, the same window is no longer reported as private.
  EXPECT_FALSE(w.appMonitor().frontWindowIsPrivate(safari));
}

TEST(AppMonitor, WhileSafarisSettingsWindowIsInFrontTheTabBehindItIsNotDatedByInput) {
  MonitorWorld w;
  auto safari = w.desktop.launch({.bundleID = "com.apple.Safari", .name = "Safari"});
  auto browsing = w.desktop.addWindow(safari, {.title = "Work"});
  w.desktop.addTab(browsing, {.title = "Work", .url = "https://work/"});
  // Settings has no tabs, so there is no tab in front to date.
  w.desktop.addWindow(safari, {.title = "General"});  // Settings: no tabs, in front
  w.desktop.privacy.automation["com.apple.Safari"] = 0;
  w.permissions().refreshAutomationStatus(Browser::safari);
  w.loop.advance(1);
  w.desktop.activate(safari);
  for (int second = 0; second < 4; ++second) {  // the user types into Settings; names stay cached
    w.desktop.noteInput(platform::InputEventType::keyDown);
    w.loop.advance(1);
  }
  const SwitchableItem* placeholder = nullptr;
  for (const auto& e : w.mru().entries()) {
    EXPECT_NE(e.url, std::optional<std::string>("https://work/")) << e.id;
    // Input while Settings is in front dates a placeholder entry instead; it must carry the
    // Settings window's title, not the tab behind it.
    if (e.url == MRUManager::kAuxPlaceholderURL) placeholder = &e;
  }
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->title, "General");
}

TEST(AppMonitor, FrontWindowShowsATabByTitle) {
  MonitorWorld w;
  auto chrome = w.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
  // The window title is the tab title followed by the browser's name, so the check matches it
  // against the tab titled "Docs".
  w.desktop.addWindow(chrome, {.title = "Docs - Google Chrome"});
  SwitchableItem tab;
  tab.id = "tab:chrome:1";
  tab.kind = ItemKind::tab;
  tab.browser = Browser::chrome;
  tab.title = "Docs";
  w.mru().placeForTesting({tab});
  EXPECT_TRUE(w.appMonitor().frontWindowShows("tab:chrome:1", Browser::chrome, chrome));
  tab.title = "Mail";
  w.mru().placeForTesting({tab});
  // After the tab's title changes to "Mail", the same front window no longer matches.
  EXPECT_FALSE(w.appMonitor().frontWindowShows("tab:chrome:1", Browser::chrome, chrome));
  // With a different browser named the answer is false even though the titles match.
  EXPECT_FALSE(w.appMonitor().frontWindowShows("tab:chrome:1", Browser::safari, chrome));
  // With Browser::terminal the answer is true although the placed item is a Chrome tab.
  EXPECT_TRUE(w.appMonitor().frontWindowShows("tab:chrome:1", Browser::terminal, chrome));
}

}  // namespace
}  // namespace velvix
