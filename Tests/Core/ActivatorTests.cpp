/*
 * Tests of Activator in a simulated desktop and clock. Each test launches simulated applications,
 * builds SwitchableItem entries, and calls activate with a list and a start index. It then
 * advances the loop and checks the frontmost process, window state or the debug log.
 * ActivatorWorld turns debug logging on so that tests can count logged lines, and it builds
 * entries for running applications.
 */
#include <gtest/gtest.h>

#include "Core/Activator.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

using test::TestWorld;

struct ActivatorWorld : TestWorld {
  ActivatorWorld() {
    // Without debug logging, linesContaining would find nothing and the log-based checks could not
    // tell success from silence.
    defaults.set("debugLogging", true);
    services();
  }
  // Both optionals are dereferenced, so the pid must belong to a running application; the entry is
  // dated at the loop's current time.
  SwitchableItem appEntry(platform::Pid pid) {
    return *SwitchableItem::appItem(*desktop.workspace().application(pid), loop.now());
  }
  // Each debug line counts at most once, however often the text occurs in it.
  int linesContaining(const std::string& text) {
    int n = 0;
    for (const auto& line : debugLines()) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST(Activator, StartPositionWrapsAndOurOwnApplicationEntryIsLeftOut) {
  ActivatorWorld w;
  auto a = w.launchWithWindows("com.example.a", "A", {"A"});
  auto b = w.launchWithWindows("com.example.b", "B", {"B"});
  auto c = w.launchWithWindows("com.example.c", "C", {"C"});
  // Three entries with start index 5: the position wraps to 5 mod 3 = 2, which is c, as the check
  // below expects.
  w.activator().activate({w.appEntry(a), w.appEntry(b), w.appEntry(c)}, 5);
  w.loop.advance(0.5);
  EXPECT_EQ(w.desktop.frontmostPid(), c);

  SwitchableItem own = w.appEntry(w.desktop.selfPid());
  // Start index 0 points at our own application's entry, which is skipped, so b is what comes
  // forward.
  w.activator().activate({own, w.appEntry(b)}, 0);
  w.loop.advance(0.5);
  EXPECT_EQ(w.desktop.frontmostPid(), b);
  const auto generation = w.activator().generation();
  // An empty list changes nothing, not even the generation counter.
  w.activator().activate({}, 0);
  EXPECT_EQ(w.activator().generation(), generation);
}

TEST(Activator, APersonsClickJustAfterTheSwitchKeepsWhatItBroughtForward) {
  ActivatorWorld w;
  auto a = w.launchWithWindows("com.example.a", "A", {"A"});
  auto b = w.launchWithWindows("com.example.b", "B", {"B"});
  w.desktop.activate(b);
  w.loop.advance(1);
  w.activator().activate({w.appEntry(a)}, 0);
  // Within the switch's retry window; the click and B's activation below come before A is tried
  // again.
  w.loop.advance(0.01);
  // A click on B's window, before the switch's second try to bring A forward.
  const Rect frame = w.desktop.window(w.desktop.windowsOf(b).front())->bounds;
  w.desktop.input().click({frame.x + 20, frame.y + 40});
  w.desktop.activate(b);
  w.loop.advance(1);
  EXPECT_EQ(w.desktop.frontmostPid(), b);
}

TEST(Activator, ASingleFailingEntryWritesNoGiveUpLine) {
  ActivatorWorld w;
  // No pid and a bundle ID that no simulated application has, so activation cannot find the app.
  SwitchableItem gone;
  gone.id = "app:com.example.gone";
  gone.bundleID = "com.example.gone";
  w.activator().activate({gone}, 0);
  w.loop.advance(1);
  EXPECT_EQ(
      w.linesContaining("activate: app:com.example.gone failed (app absent from the running-app list), kept"),
      1);
  // With only one entry there is no neighbour to fall back to, so the single failure is logged but
  // no give-up line is written.
  EXPECT_EQ(w.linesContaining("gave up"), 0);
}

TEST(Activator, OwnWindowsAreRaisedThroughTheApplicationObject) {
  ActivatorWorld w;
  auto other = w.launchWithWindows("com.example.a", "A", {"A"});
  w.desktop.activate(other);
  // Our own window starts minimized and another application's window is raised above it, so the
  // check below must unminimize it, bring it to the top of the stacking order and make our process
  // frontmost.
  auto settings = w.desktop.addWindow(w.desktop.selfPid(), {.title = "Settings", .minimized = true});
  w.desktop.raiseWindow(w.desktop.windowsOf(other).front());
  SwitchableItem own;
  own.id = SwitchableItem::windowItemID("com.kolvi.velvix", settings);
  own.bundleID = "com.kolvi.velvix";
  own.windowNumber = settings;
  own.pid = w.desktop.selfPid();
  w.activator().activate({own}, 0);
  w.loop.advance(1);
  EXPECT_FALSE(w.desktop.window(settings)->minimized);
  EXPECT_EQ(w.desktop.stackingOrder().front(), settings);
  EXPECT_EQ(w.desktop.frontmostPid(), w.desktop.selfPid());
}

TEST(Activator, SafariTabsNeverGoThroughAnExtensionAndEditorTabsFailWithoutAHost) {
  ActivatorWorld w;
  auto safari = w.desktop.launch({.bundleID = "com.apple.Safari", .name = "Safari"});
  auto window = w.desktop.addWindow(safari, {.title = "x"});
  w.desktop.addTab(window, {.title = "One", .url = "https://one/"});
  w.desktop.addTab(window, {.title = "Two", .url = "https://two/"}, false);
  SwitchableItem tab;
  tab.id = "tab:safari:s:9";
  tab.kind = ItemKind::tab;
  tab.browser = Browser::safari;
  tab.tabID = 9;
  tab.windowID = "1";
  tab.session = "s";
  tab.url = "https://two/";
  tab.title = "Two";
  w.activator().activate({tab}, 0);
  w.loop.advance(1);
  // Index 1 is the second tab added, the one whose URL and title the item carries.
  EXPECT_EQ(w.desktop.window(window)->activeTab, 1u);
  EXPECT_EQ(w.linesContaining("falling back"), 0);

  // A running editor application alone is not enough: the item is still reported as unresolved,
  // with a line naming the missing host.
  w.desktop.launch({.bundleID = "com.microsoft.VSCode", .name = "Code"});
  SwitchableItem editorTab = tab;
  editorTab.id = "tab:vscode:s:3";
  editorTab.browser = Browser::vscode;
  w.activator().activate({editorTab}, 0);
  w.loop.advance(1);
  EXPECT_EQ(w.linesContaining("activate: tab:vscode:s:3 \u2014 no editor host to ask"), 1);
  EXPECT_EQ(w.linesContaining("activate: tab:vscode:s:3 failed (tab could not be resolved), kept"), 1);
}

TEST(Activator, ChromiumTabWithoutUsableIdsSaysSoAndUsesAppleEvents) {
  ActivatorWorld w;
  auto chrome = w.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
  auto window = w.desktop.addWindow(chrome, {.title = "x"});
  w.desktop.addTab(window, {.title = "One", .url = "https://one/"});
  SwitchableItem tab;
  tab.id = "tab:chrome:5";
  tab.kind = ItemKind::tab;
  tab.browser = Browser::chrome;
  tab.tabID = 5;
  // A windowID that is not a number; the log line below reports the ids as unusable and the route
  // as Apple Events.
  tab.windowID = "abc";
  tab.url = "https://one/";
  w.activator().activate({tab}, 0);
  w.loop.advance(1);
  EXPECT_EQ(
      w.linesContaining("activate: tab:chrome:5 \u2014 no tabID/windowID; falling back to Apple Events"), 1);
  EXPECT_EQ(w.desktop.frontmostPid(), chrome);
}

TEST(Activator, ANewerActivationIgnoresTheOlderOnesLateScriptResult) {
  ActivatorWorld w;
  auto chrome = w.desktop.launch({.bundleID = "com.google.Chrome", .name = "Google Chrome"});
  auto window = w.desktop.addWindow(chrome, {.title = "x"});
  w.desktop.addTab(window, {.title = "One", .url = "https://one/"});
  auto other = w.launchWithWindows("com.example.a", "A", {"A"});
  SwitchableItem missing;
  missing.id = "tab:chrome:win:1:url:x";
  missing.kind = ItemKind::tab;
  missing.browser = Browser::chrome;
  missing.url = "https://nowhere/";
  // Each script answer now arrives half a second late, so the first activation's tab lookup is
  // still pending when the second one starts at 0.1 s.
  w.desktop.scriptLatency = 0.5;
  w.activator().activate({missing, w.appEntry(other)}, 0);
  w.loop.advance(0.1);
  w.activator().activate({w.appEntry(chrome)}, 0);
  w.loop.advance(2);
  // The old script answered "false" after the new activation: its neighbour must not be tried.
  EXPECT_EQ(w.desktop.frontmostPid(), chrome);
  // No "failed (" line means the stale answer was neither logged as a failure nor used to move on
  // to the next entry.
  EXPECT_EQ(w.linesContaining("failed ("), 0);
}

}  // namespace
}  // namespace velvix
