/*
 * Tests of BrowserBridge built on the BridgeTest fixture. connectionsComeFrom sets which app the
 * socket peer check will find, and peers.connect opens a socket client. bridge.handle feeds one
 * JSON line for a client, where a nullptr client stands for Safari's own channel, and
 * handleDisconnect ends a connection. The checks read tab ids in the form
 * "tab:<browser>:<session>:<tabId>" (or "tab:vscode:2" when there is no session), the connection
 * keys per browser, the number of status posts and the exact debug lines.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "Bridge/BrowserBridge.hpp"
#include "TestSupport/BridgeTest.hpp"
#include "VelvixChromeHost/Shared/HostChannel.hpp"

namespace velvix {
namespace {

using nlohmann::json;
using test::activated;
using test::report;
using test::tabObject;
using BrowserBridgeTest = test::BridgeTest;

// The peer check finds Brave, so a line that claims "chrome" still files its session and tab under
// Brave. Chrome counts as not connected.
TEST_F(BrowserBridgeTest, AConnectionCountsAsTheBrowserThePeerCheckFindsNotTheOneItClaims) {
  connectionsComeFrom("com.brave.Browser", "Brave Browser");
  Peer relay = peers.connect();
  EXPECT_TRUE(bridge.handle(relay.client, activated("chrome", "s1", 4)));
  EXPECT_EQ(keys(Browser::brave), (std::vector<std::string>{"s1"}));
  EXPECT_FALSE(bridge.isChromiumConnected(Browser::chrome));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:brave:s1:4"}));
  EXPECT_EQ(statusPosts, 1);
}

// With no connectionsComeFrom call, the peer check fails. The socket is closed, the line is
// refused, and only the rejection, quoting this process's pid, is logged.
TEST_F(BrowserBridgeTest, APeerThatFailsTheCheckIsClosedAsItConnects) {
  Peer stranger = peers.connect();
  EXPECT_TRUE(stranger.socket.waitForClose());  // before any line of it, with nothing sent back
  EXPECT_FALSE(bridge.handle(stranger.client, activated("chrome", "s1", 4)));
  EXPECT_TRUE(bridge.chromiumClients().empty());
  EXPECT_TRUE(tabIDs().empty());
  EXPECT_EQ(statusPosts, 0);
  EXPECT_EQ(world.debugLines(),
            (std::vector<std::string>{"rejecting socket peer pid=" + std::to_string(::getpid()) +
                                      ": not a Chromium relay"}));

  // A relay that checks out connects anew and is accepted.
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  EXPECT_TRUE(bridge.handle(relay.client, activated("chrome", "s1", 4)));
  EXPECT_EQ(keys(Browser::chrome), (std::vector<std::string>{"s1"}));
}

// Two live profiles report the same page, and each keeps its own entry. A repeat of work's report
// changes nothing.
TEST_F(BrowserBridgeTest, ThePageOpenInTwoLiveProfilesKeepsBothEntriesUntilOneProfileLeaves) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer work = peers.connect();
  Peer home = peers.connect();
  ASSERT_TRUE(bridge.handle(work.client, activated("chrome", "work", 4, "https://mail.example/")));
  ASSERT_TRUE(bridge.handle(home.client, activated("chrome", "home", 9, "https://mail.example/")));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:chrome:work:4", "tab:chrome:home:9"}));
  ASSERT_TRUE(bridge.handle(work.client, activated("chrome", "work", 4, "https://mail.example/")));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:chrome:work:4", "tab:chrome:home:9"}));

  // A session whose reporter is gone left its entries behind: the same page replaces them.
  bridge.handleDisconnect(home.client);
  // A stale entry for the same page from the departed session "gone" is placed in the inventory.
  // After the next report from work, only work's entry remains.
  world.mru().placeForTesting({test::extensionTab(Browser::chrome, "gone", 2, "1", "https://mail.example/")});
  ASSERT_TRUE(bridge.handle(work.client, activated("chrome", "work", 4, "https://mail.example/")));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:chrome:work:4"}));
}

// The peer check says Chrome, but each line claims another kind of reporter. Each line is refused,
// its socket closed, and the claim logged.
TEST_F(BrowserBridgeTest, ASocketPeerThatClaimsAnotherKindOfReporterIsDroppedWithItsClaim) {
  const std::string pid = std::to_string(::getpid());
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  for (const std::string claim : {"terminal", "safari", "vscode"}) {
    Peer relay = peers.connect();
    EXPECT_FALSE(bridge.handle(relay.client, activated(claim, "s1", 2, "https://impostor.example/")));
    EXPECT_TRUE(relay.socket.waitForClose()) << claim;
    world.loop.advance(ThrottledLog::kInterval);  // a line a second at most
    EXPECT_TRUE(logged("dropping socket peer pid=" + pid + " of chrome: it claims to be " + claim));
  }
  // The reverse case: a VS Code peer that claims to be Chrome is dropped in the same way.
  connectionsComeFrom("com.microsoft.VSCode", "Visual Studio Code");
  Peer host = peers.connect();
  EXPECT_FALSE(bridge.handle(host.client, activated("chrome", "s1", 3)));
  EXPECT_TRUE(host.socket.waitForClose());
  world.loop.advance(ThrottledLog::kInterval);
  EXPECT_TRUE(logged("dropping socket peer pid=" + pid + " of vscode: it claims to be chrome"));
  EXPECT_TRUE(tabIDs().empty());
  EXPECT_TRUE(bridge.chromiumClients().empty());
  EXPECT_FALSE(bridge.isExtensionLive(Browser::safari));

  // Safari's own channel carries Safari only.
  EXPECT_FALSE(bridge.handle(nullptr, activated("chrome", "s1", 9)));
  EXPECT_TRUE(bridge.handle(nullptr, activated("safari", "p1", 9)));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:safari:p1:9"}));
}

// A hello with session A and then one with session B moves the connection key to B, with one
// status post each. A repeated hello for B posts nothing.
TEST_F(BrowserBridgeTest, AConnectionMovesWithItsSessionAndARepeatChangesNothing) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  bridge.handle(relay.client, report("chrome", "hello", "A"));
  bridge.handle(relay.client, report("chrome", "hello", "B"));
  EXPECT_EQ(keys(Browser::chrome), (std::vector<std::string>{"B"}));
  EXPECT_EQ(statusPosts, 2);
  bridge.handle(relay.client, report("chrome", "hello", "B"));
  EXPECT_EQ(statusPosts, 2);

  // A second relay of the same session from the same browser process replaces the first, which
  // is closed; the first's disconnect leaves the successor in its place.
  Peer successor = peers.connect();
  bridge.handle(successor.client, report("chrome", "hello", "B"));
  EXPECT_TRUE(relay.socket.waitForClose());
  EXPECT_TRUE(logged("chrome session B connected again from process " + std::to_string(::getpid()) +
                     "; closing its earlier connection"));
  bridge.handleDisconnect(relay.client);
  ASSERT_TRUE(bridge.client(Browser::chrome, "B"));
  EXPECT_EQ(bridge.client(Browser::chrome, "B"), successor.client);
}

// Without a session, each connection is keyed by its own connection key. The expected keys are
// sorted to match the order keys() gives. There are two posts, one per hello; the activation adds
// none.
TEST_F(BrowserBridgeTest, AConnectionWithoutSessionIsKeyedByItsNumber) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer first = peers.connect();
  Peer second = peers.connect();
  bridge.handle(first.client, report("chrome", "hello", std::nullopt));
  bridge.handle(first.client, activated("chrome", std::nullopt, 3));
  bridge.handle(second.client, report("chrome", "hello", std::nullopt));
  std::vector<std::string> expected{connKey(first), connKey(second)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys(Browser::chrome), expected);
  EXPECT_EQ(statusPosts, 2);
  // Commands follow the item's session; a tab reported without one has no connection to go to.
  EXPECT_FALSE(bridge.client(Browser::chrome, std::nullopt));
}

// Disconnecting a peer that never reported posts nothing. Each editor disconnect drops that host's
// tabs and posts once, while the Safari tab stays.
TEST_F(BrowserBridgeTest, DisconnectsUnregisterAndDropAnEditorsTabsButNotABrowsers) {
  connectionsComeFrom("com.microsoft.VSCode", "Visual Studio Code");
  Peer never = peers.connect();
  bridge.handleDisconnect(never.client);
  EXPECT_EQ(statusPosts, 0);

  Peer host = peers.connect();
  Peer sessionless = peers.connect();
  bridge.handle(host.client, activated("vscode", "9d2e5f7a-11aa-4b", 1, "file:///a.txt"));
  bridge.handle(sessionless.client, activated("vscode", std::nullopt, 2, "file:///b.txt"));
  bridge.handle(nullptr, activated("safari", std::nullopt, 3));
  ASSERT_EQ(tabIDs().size(), 3u);
  const int before = statusPosts;

  bridge.handleDisconnect(host.client);
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:vscode:2", "tab:safari:3"}));
  bridge.handleDisconnect(sessionless.client);
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:safari:3"}));
  EXPECT_FALSE(bridge.isChromiumConnected(Browser::vscode));
  EXPECT_EQ(statusPosts, before + 2);
  // The log shortens the session to twelve characters: "9d2e5f7a-11aa-4b" becomes "9d2e5f7a-11a".
  EXPECT_TRUE(logged("vscode host 9d2e5f7a-11a disconnected; dropping its tabs"));
  EXPECT_TRUE(
      logged("vscode host " + connKey(sessionless).substr(0, 12) + " disconnected; dropping its tabs"));
}

// Both connections share the session window-1. The old one's disconnect keeps both tabs; only when
// the successor leaves does the session's last tab go.
TEST_F(BrowserBridgeTest, AnEditorsTabsStayWhileASuccessorReportsThem) {
  connectionsComeFrom("com.microsoft.VSCode", "Visual Studio Code");
  Peer old = peers.connect();
  Peer successor = peers.connect();
  bridge.handle(old.client, activated("vscode", "window-1", 1, "file:///a.txt"));
  bridge.handle(successor.client, activated("vscode", "window-1", 2, "file:///b.txt"));
  bridge.handleDisconnect(old.client);
  EXPECT_EQ(tabIDs().size(), 2u);
  bridge.handleDisconnect(successor.client);
  EXPECT_TRUE(tabIDs().empty());
}

// Two posts: one for the connection, one for its disconnect. The tab is kept.
TEST_F(BrowserBridgeTest, ABrowserRelaysDisconnectKeepsItsTabs) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  bridge.handle(relay.client, activated("chrome", "s1", 1));
  bridge.handleDisconnect(relay.client);
  EXPECT_FALSE(bridge.isChromiumConnected(Browser::chrome));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:chrome:s1:1"}));
  EXPECT_EQ(statusPosts, 2);
}

// A repeat ten seconds later posts nothing. A report after a further 80 seconds, past the
// 75-second gap, posts again. The log shortens the page to eight characters: "page-one-session"
// appears as "page-one".
TEST_F(BrowserBridgeTest, SafariCountsAsBackAfterAGapOf75Seconds) {
  bridge.handle(nullptr, report("safari", "hello", "page-one-session"));
  EXPECT_EQ(statusPosts, 1);
  world.loop.advance(10);
  bridge.handle(nullptr, report("safari", "hello", "page-one-session"));
  EXPECT_EQ(statusPosts, 1);
  world.loop.advance(80);
  bridge.handle(nullptr, report("safari", "hello", "page-two"));
  EXPECT_EQ(statusPosts, 2);
  EXPECT_EQ(world.debugLines(),
            (std::vector<std::string>{"safari page page-one reporting (previous none)",
                                      "safari page page-two reporting (previous page-one)"}));
}

TEST_F(BrowserBridgeTest, ReportsDriveTheInventory) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  // The third window has no windowId and no tabs, so it is not counted: the log reads windows=2.
  const json windows = json::array(
      {{{"windowId", 1},
        {"focused", true},
        {"tabs", {tabObject(1, 1, "https://a.example/", true), tabObject(2, 1, "https://b.example/")}}},
       {{"windowId", 2}, {"tabs", {tabObject(3, 2, "https://c.example/")}}},
       {{"focused", true}}});
  EXPECT_TRUE(bridge.handle(relay.client, report("chrome", "sync", "s", {{"windows", windows}})));
  // Two tabs are tracked: tab 1, flagged active in window 1, and tab 3 from window 2.
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:chrome:s:1", "tab:chrome:s:3"}));
  EXPECT_EQ(
      world.debugLines().back(),
      "sync chrome: windows=2 tabs=3 windowsWithActive=1 \u2192 tracked=2 [tab:chrome:s:1, tab:chrome:s:3]");

  // Tab 3's update changes its address. The update for the untracked tab 2 adds nothing.
  json renamed = tabObject(3, 2, "https://c.example/moved");
  bridge.handle(relay.client, report("chrome", "updated", "s", {{"tab", renamed}}));
  bridge.handle(relay.client,
                report("chrome", "updated", "s", {{"tab", tabObject(2, 1, "https://b.example/")}}));
  EXPECT_EQ(world.mru().entries().back().url, "https://c.example/moved");
  EXPECT_EQ(tabIDs().size(), 2u);  // an update never creates an entry

  // Tab 3 is replaced by tab 30 and tab 1 is removed, so only tab 30 remains.
  bridge.handle(relay.client,
                report("chrome", "replaced", "s",
                       {{"replacedTabId", 3}, {"tab", tabObject(30, 2, "https://c.example/")}}));
  bridge.handle(relay.client, report("chrome", "removed", "s", {{"tabId", 1}}));
  EXPECT_EQ(tabIDs(), (std::vector<std::string>{"tab:chrome:s:30"}));

  bridge.handle(relay.client, report("chrome", "cmdresult", "s", {{"cmd", "move"}, {"ok", true}}));
  // A command result with no error is logged with "-".
  EXPECT_EQ(world.debugLines().back(), "chrome cmd result: move ok=true error=-");
}

// A page that changes its address a thousand times a second: its tab's updates are taken in a
// few times a second, the last one always, and before any report that came after them; an
// update that moves the tab is taken in at once.
TEST_F(BrowserBridgeTest, ABusyTabsUpdatesAreTakenInAFewTimesASecondAndTheLastAlways) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  bridge.handle(relay.client, activated("chrome", "s", 1));
  int taken = 0;
  // Counts only the updates actually taken in.
  auto counting = bridge.reportsHandled.add([&](const ExtensionReport& r, Browser) {
    if (r.event == ReportEvent::updated) ++taken;
  });
  auto update = [&](const std::string& url, std::int64_t index = 0) {
    bridge.handle(relay.client,
                  report("chrome", "updated", "s", {{"tab", tabObject(1, 1, url, true, index)}}));
  };
  // A thousand updates one millisecond apart span one simulated second, and at most five of them
  // are taken in.
  for (int i = 0; i < 1000; ++i) {
    update("https://page.example/" + std::to_string(i));
    world.loop.advance(0.001);
  }
  EXPECT_LE(taken, 5);
  // Waiting one update interval lets the pending last update, number 999, through.
  world.loop.advance(BrowserBridge::kUpdateInterval);
  EXPECT_EQ(world.item("tab:chrome:s:1")->url, "https://page.example/999");

  // An update that changes the tab's index is applied at once.
  update("https://page.example/moved", 3);
  EXPECT_EQ(world.item("tab:chrome:s:1")->tabIndex, 3);
  update("https://page.example/last", 3);
  // A report about another tab first lets the pending "last" update through, so that update is not
  // lost.
  bridge.handle(relay.client, report("chrome", "removed", "s", {{"tabId", 2}}));
  EXPECT_EQ(world.item("tab:chrome:s:1")->url, "https://page.example/last");
}

// A full report of thousands of tabs is read while the main loop goes on; the lines sent after it
// and the connection's close wait their turn, so each is taken in after it, as it was sent.
TEST_F(BrowserBridgeTest, ALongReportIsReadAsideAndWhatFollowsItKeepsItsOrder) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  int handled = 0;
  auto counting = bridge.reportsHandled.add([&](const ExtensionReport&, Browser) { ++handled; });
  json tabs = json::array();
  for (int t = 1; t <= 4000; ++t)
    tabs.push_back(tabObject(t, 1, "https://page.example/" + std::to_string(t), t == 7));
  const std::string sync =
      report("chrome", "sync", "s",
             {{"windows", json::array({{{"windowId", 1}, {"focused", true}, {"tabs", tabs}}})}});
  // Ensures the sync is large enough to be read aside.
  ASSERT_GE(sync.size(), BrowserBridge::kReadAsideBytes);

  EXPECT_TRUE(bridge.handle(relay.client, sync));
  EXPECT_TRUE(bridge.handle(relay.client, report("chrome", "removed", "s", {{"tabId", 7}})));
  bridge.handleDisconnect(relay.client);
  EXPECT_EQ(handled, 0);  // the key presses of the meantime are not held up
  // Waits until both reports, the sync and the removal, are handled; the disconnect is not a
  // report.
  ASSERT_TRUE(world.loop.runUntil([&] { return handled == 2; }));
  world.loop.runUntilIdle();
  EXPECT_TRUE(tabIDs().empty());  // the tab the sync made active, closed after it
  EXPECT_TRUE(keys(Browser::chrome).empty());
  EXPECT_TRUE(
      logged("sync chrome: windows=1 tabs=4000 windowsWithActive=1 \u2192 tracked=1 [tab:chrome:s:7]"));
}

TEST_F(BrowserBridgeTest, MalformedLinesAreDroppedWithoutHarmingWhatIsStored) {
  connectionsComeFrom("com.google.Chrome", "Google Chrome");
  Peer relay = peers.connect();
  bridge.handle(relay.client, activated("chrome", "s", 1));
  const auto stored = world.mru().entries();
  const int posts = statusPosts;
  // Eight lines the bridge cannot read as a report: empty, not JSON, an array, an empty object, an
  // unknown browser, a non-string event, deep nesting, and a line with a malformed byte sequence.
  // Each is refused.
  for (const std::string& line :
       {std::string(), std::string("not json"), std::string("[1,2]"), std::string("{}"),
        std::string(R"({"browser":"netscape","event":"hello"})"),
        std::string(R"({"browser":"chrome","event":7})"), std::string(100000, '['),
        std::string("{\"browser\":\"chrome\",\"event\":\"hello\",\"x\":\"\xC3\x28\"}")})
    EXPECT_FALSE(bridge.handle(relay.client, line)) << line.substr(0, 40);
  // Readable envelopes with unusable values are accepted and change nothing.
  EXPECT_TRUE(bridge.handle(relay.client, report("chrome", "activated", "s", {{"tab", "tab one"}})));
  EXPECT_TRUE(bridge.handle(relay.client, report("chrome", "removed", "s", {{"tabId", "1"}})));
  EXPECT_TRUE(bridge.handle(relay.client, report("chrome", "sync", "s", {{"windows", 3}})));
  EXPECT_TRUE(bridge.handle(relay.client, report("chrome", "launched", "s")));
  EXPECT_EQ(world.mru().entries(), stored);
  EXPECT_EQ(statusPosts, posts);
  // The first drop is logged at once. After the interval, the second is logged along with the
  // other six, making all eight.
  EXPECT_TRUE(logged("bridge: dropped a line that is no report (0 bytes)"));
  world.loop.advance(ThrottledLog::kInterval);  // the rest of the second's in one line
  EXPECT_TRUE(
      logged("bridge: dropped a line that is no report (8 bytes) (and 6 more like it within a second)"));

  // A title cut inside a character keeps the rest of the report.
  bridge.handle(relay.client,
                R"({"browser":"chrome","event":"activated","session":"s",)"
                R"("tab":{"tabId":2,"windowId":1,"title":"Caf\u00e9 \ud83d","url":"https://x.example/"}})");
  // A surrogate cut in half becomes the replacement character, and the rest of the title and the
  // report is kept.
  EXPECT_EQ(world.mru().entries().back().title, "Caf\u00e9 \uFFFD");
}

TEST_F(BrowserBridgeTest, AStartThatCannotListenIsLoggedAndTheRestGoesOn) {
  // A folder where the socket should be: it cannot be cleared away, so the bind fails.
  std::filesystem::create_directories(hostchannel::socketPath(world.home.path().string()));
  testing::internal::CaptureStderr();
  // The failure goes to stderr, not to the debug log.
  bridge.start();
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("Velvix: Chrome socket failed to start: "), std::string::npos) << logged;
  EXPECT_FALSE(bridge.isListening());
  // Safari's command queue still answers even though the socket is not listening, here with a
  // single sync command.
  EXPECT_EQ(bridge.drainSafariCommands("any page"), R"({"cmds":[{"cmd":"sync"}]})");
}

}  // namespace
}  // namespace velvix
