/*
 * Drives the event tap through a simulated desktop, feeding keys and clicks through the simulated
 * input and checking three things: whether each event was consumed or reached the front
 * application, whether the system's own switcher appeared, and what the switcher session did.
 * TapWorld starts three applications and activates them in turn, so tests have entries to step
 * through. Counts from reachedFrontApplication are read just before an action, so each assertion
 * measures only that action's events.
 */
#include <gtest/gtest.h>

#include "Core/Preferences.hpp"
#include "Input/EventTap.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Support/HealthMonitor.hpp"
#include "TestSupport/AppWorld.hpp"
#include "UI/HUD/HUDController.hpp"
#include "UI/HUD/HUDModel.hpp"

namespace velvix {
namespace {

using platform::EventType;
using platform::InputEvent;
using platform::EventFlag::kCommand;
using platform::EventFlag::kControl;
using platform::EventFlag::kOption;
namespace Key = platform::KeyCode;
using test::AppWorld;

struct TapWorld : AppWorld {
  TapWorld() {
    a = launchApp("com.example.a", "A", {"A1"});
    b = launchApp("com.example.b", "B", {"B1"});
    c = launchApp("com.example.c", "C", {"C1"});
    launch();
    // Activating a, b, then c, with a pause after each, leaves c frontmost. The lost-release test
    // relies on this when it checks that nothing was committed.
    for (auto pid : {a, b, c}) {
      desktop.activate(pid);
      pause(2);
    }
  }
  EventTap& tap() { return *app->delegate().eventTap(); }
  SwitcherController& switcher() { return *app->delegate().switcher(); }
  std::size_t reachedFront() const { return desktop.input().reachedFrontApplication.size(); }
  platform::Pid a, b, c;
};

TEST(EventTap, CommandTabWithTheSwitcherOffReachesTheSystemAndStillCountsAnArrival) {
  TapWorld w;
  w.services().preferences->switcherEnabled.set(false);
  // The short pause lets the loop run before the chord, so the preference change is in place when
  // Command-Tab arrives.
  w.pause(0.1);
  const int arrivals = w.services().healthMonitor->arrivals();
  w.hold(kCommand);
  w.tab();
  w.release();
  EXPECT_EQ(w.desktop.input().systemSwitcherShown, 1);
  EXPECT_EQ(w.services().healthMonitor->arrivals(), arrivals + 1);
  EXPECT_FALSE(w.switcher().session());
}

TEST(EventTap, OptionTabModeLeavesCommandTabAloneAndClosesOnlyWithCommandW) {
  TapWorld w;
  w.services().preferences->hotkeyMode.set(HotkeyMode::optionTab);
  w.pause(0.1);
  w.hold(kCommand);
  w.tab();
  w.release();
  EXPECT_FALSE(w.switcher().session());
  EXPECT_EQ(w.desktop.input().systemSwitcherShown, 1);

  w.hold(kOption);
  w.tab();
  ASSERT_TRUE(w.switcher().session());
  const auto size = w.switcher().session()->size();
  const auto front = w.reachedFront();
  w.key(Key::kW);  // Option-W: the letter reaches the application, down and up
  EXPECT_EQ(w.switcher().session()->size(), size);
  EXPECT_EQ(w.reachedFront(), front + 2);
  w.hold(kCommand);
  w.key(Key::kW);
  // With Command held, W closes the selected entry instead of reaching the application, so the
  // session shrinks by exactly one.
  EXPECT_EQ(w.switcher().session()->size(), size - 1);
  w.release();
}

TEST(EventTap, AHeldTabStepsWithEveryRepeatAndItsOneKeyUpIsSwallowed) {
  TapWorld w;
  w.hold(kCommand);
  w.desktop.input().keyDown(Key::kTab, kCommand);
  EXPECT_EQ(w.switcher().index(), 1u);
  // The third argument marks the key-down as an auto-repeat. Each repeat still advances the
  // selection.
  w.desktop.input().keyDown(Key::kTab, kCommand, true);
  w.desktop.input().keyDown(Key::kTab, kCommand, true);
  // One press plus two repeats gives three steps, taken modulo the session size. With exactly
  // three entries, the index wraps back to 0.
  EXPECT_EQ(w.switcher().index(), 3u % w.switcher().session()->size());
  const auto front = w.reachedFront();
  w.desktop.input().keyUp(Key::kTab, kCommand);
  EXPECT_EQ(w.reachedFront(), front);  // swallowed
  w.desktop.input().keyUp(Key::kTab, kCommand);
  EXPECT_EQ(w.reachedFront(), front + 1);  // a second key-up has no consumed key-down
  w.release();
}

TEST(EventTap, EscapeCancelsAndIsConsumedButOptionCommandEscapeReachesTheSystem) {
  TapWorld w;
  w.hold(kCommand);
  w.tab();
  auto front = w.reachedFront();
  w.key(Key::kEscape);
  EXPECT_FALSE(w.switcher().session());
  EXPECT_EQ(w.reachedFront(), front);
  // Command is still held, so this Tab opens a fresh session after the Escape cancel. That gives
  // the Option-Command-Escape case a session to end.
  w.tab();
  w.hold(kOption);
  front = w.reachedFront();
  w.key(Key::kEscape);
  EXPECT_FALSE(w.switcher().session());
  EXPECT_GT(w.reachedFront(), front);
  w.release();
}

TEST(EventTap, TheInputLockLetsOnlyOurOwnEventsThroughUntilEscapeOrTheDeadline) {
  TapWorld w;
  std::vector<bool> aborts;
  // The callback receives true when Escape breaks the lock and false when the deadline ends it.
  // The vector records the order of both outcomes.
  w.tap().lockInput(5.0, [&](bool aborted) { aborts.push_back(aborted); });
  const auto front = w.reachedFront();
  w.key(Key::kW);
  w.desktop.input().click({500, 300});
  EXPECT_EQ(w.reachedFront(), front);
  // An event carrying kOwnEventMarker in sourceUserData is treated as the program's own and passes
  // the lock. Here that is exactly one key-down.
  w.desktop.input().post(
      {.type = EventType::keyDown, .keyCode = Key::kW, .sourceUserData = platform::kOwnEventMarker});
  EXPECT_EQ(w.reachedFront(), front + 1);
  w.key(Key::kEscape);
  EXPECT_EQ(aborts, std::vector<bool>{true});
  EXPECT_FALSE(w.tap().isInputLocked());

  w.tap().lockInput(2.0, [&](bool aborted) { aborts.push_back(aborted); });
  w.pause(2.5);
  EXPECT_EQ(aborts, (std::vector<bool>{true, false}));
  w.tap().unlockInput();  // no lock: nothing, no log line
  auto lines = w.debugLines();
  // Two lock releases occurred, one by Escape and one by deadline. The extra unlockInput with no
  // lock held must not add a third line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "input lock released"), 2);
}

TEST(EventTap, ATapTheSystemSwitchedOffIsReEnabledAndAChordWhoseReleaseWasLostIsCancelled) {
  TapWorld w;
  w.hold(kCommand);
  w.tab();
  ASSERT_TRUE(w.switcher().session());
  // Simulates the system switching the tap off for being slow, so the release below never reaches
  // the tap as a key event.
  w.desktop.input().disableByTimeout(*w.tap().tap());
  // The release comes while the tap is off: the tap only hears that it was disabled, finds the
  // trigger up, and cancels rather than commits.
  w.release();
  EXPECT_TRUE(w.tap().isEnabled());
  EXPECT_FALSE(w.switcher().session());
  w.pause(1.5);
  EXPECT_EQ(w.frontmostPid(), w.c);  // cancelled, not committed
  auto lines = w.healthLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "event tap disabled by TIMEOUT; re-enabling"), lines.end());
}

TEST(EventTap, TheWatchdogReEnablesADisabledTapAndRebuildsALostOne) {
  TapWorld w;
  // The tap is switched off directly. The pause that follows gives the watchdog time to notice and
  // switch it back on.
  w.desktop.input().setEnabled(*w.tap().tap(), false);
  w.pause(5.1);
  EXPECT_TRUE(w.tap().isEnabled());
  w.desktop.accessibilityTrusted = false;  // revoked: the tap is lost and the retry cycle starts
  w.pause(5.1);
  EXPECT_FALSE(w.tap().hasTap());
  EXPECT_TRUE(w.app->delegate().isTapRetrying());
  // Hotkey 1 is enabled again while no tap exists, so the system's Command-Tab works during the
  // retry cycle.
  EXPECT_TRUE(w.desktop.symbolicHotKeys().isEnabled(1));  // the system has its Command-Tab back
  w.desktop.accessibilityTrusted = true;
  w.pause(3.1);
  EXPECT_TRUE(w.tap().hasTap());
}

TEST(EventTap, AControlClickIsADockMenuClickAndIsNeverConsumed) {
  TapWorld w;
  const auto front = w.reachedFront();
  w.desktop.input().click({700, 880}, kControl);
  // Down and up both reach the front application, so neither half of the Control-click is
  // swallowed.
  EXPECT_EQ(w.reachedFront(), front + 2);
}

}  // namespace
}  // namespace velvix
