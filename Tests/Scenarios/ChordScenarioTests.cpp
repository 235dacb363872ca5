// Whole chords over the launched application: Command held, Tab pressed, released — and what is
// in front afterwards.

#include <gtest/gtest.h>

#include "Core/MRUManager.hpp"
#include "Core/Preferences.hpp"
#include "Input/EventTap.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimScreens.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "TestSupport/AppWorld.hpp"
#include "TestSupport/Waits.hpp"
#include "UI/HUD/HUDController.hpp"
#include "UI/HUD/HUDModel.hpp"

namespace velvix {
namespace {

using platform::EventFlag::kCommand;
using platform::EventFlag::kShift;
using test::AppWorld;

// Four applications used in turn: Mail (longest ago), Notes, Editor, then Terminal (in front).
struct Desk : AppWorld {
  Desk() {
    mail = launchApp("com.apple.mail", "Mail", {"Inbox"});
    notes = launchApp("com.example.notes", "Notes", {"Groceries"});
    editor = launchApp("com.example.editor", "Editor", {"main.cpp"});
    terminal = launchApp("com.example.term", "Term", {"zsh"});
    launch();
    for (auto pid : {mail, notes, editor, terminal}) {
      desktop.activate(pid);
      pause(2);
    }
  }
  platform::Pid mail, notes, editor, terminal;
};

TEST(ChordScenario, AQuickTapSwitchesToThePreviousApplicationWithoutShowingTheHUD) {
  Desk d;
  d.hold(kCommand);
  d.tab();
  d.pause(SwitcherController::kHUDRevealDelay - 0.05);
  EXPECT_FALSE(d.hudVisible());
  d.release();
  d.pause(1.5);
  EXPECT_EQ(d.frontmostPid(), d.editor);
  EXPECT_EQ(d.frontWindowTitle(), "main.cpp");
  EXPECT_FALSE(d.hudVisible());
  EXPECT_EQ(d.desktop.input().systemSwitcherShown, 0);  // the system's own switcher never saw it
}

TEST(ChordScenario, HoldTabTabReleaseBringsTheThirdEntryToTheFrontWithTheHUDShownInBetween) {
  Desk d;
  d.hold(kCommand);
  d.tab();
  d.pause(test::kPastHUDReveal);
  EXPECT_TRUE(d.hudVisible());
  d.tab();
  d.pause(0.2);
  d.release();
  EXPECT_FALSE(d.hudVisible());
  d.pause(1.5);
  EXPECT_EQ(d.frontmostPid(), d.notes);
  EXPECT_EQ(d.frontWindowTitle(), "Groceries");
}

TEST(ChordScenario, ShiftTabStepsBackAndEscapeCancels) {
  Desk d;
  d.hold(kCommand);
  d.tab();
  d.tab();
  d.tab(kShift);  // back to the second entry
  d.release();
  d.pause(1.5);
  EXPECT_EQ(d.frontmostPid(), d.editor);

  Desk e;
  e.hold(kCommand);
  e.tab();
  e.pause(test::kPastHUDReveal);
  e.key(platform::KeyCode::kEscape);
  EXPECT_FALSE(e.hudVisible());
  e.release();
  e.pause(1.5);
  EXPECT_EQ(e.frontmostPid(), e.terminal);  // nothing was activated
}

TEST(ChordScenario, CommandWClosesTheSelectedWindowAndTheListShrinks) {
  Desk d;
  d.hold(kCommand);
  d.tab();
  d.pause(test::kPastHUDReveal);
  auto* switcher = d.app->delegate().switcher();
  const std::size_t before = switcher->session()->size();
  d.key(platform::KeyCode::kW);
  EXPECT_EQ(switcher->session()->size(), before - 1);
  d.pause(0.1);
  EXPECT_TRUE(d.desktop.windowsOf(d.editor).empty());  // main.cpp was selected and is closed
  d.release();
  d.pause(1.5);
  EXPECT_EQ(d.frontmostPid(), d.notes);  // the selection moved on to the next entry
}

// W on a window that stays open (its document asks whether to save; a window without a close
// button) takes it out of that chord's list only: the next chord lists the window and its
// application again, with its picture. A window that did close is not listed again.
TEST(ChordScenario, AWindowThatStaysOpenAfterCommandWIsListedAgainAtTheNextChord) {
  Desk d;
  const std::int64_t unsaved = d.desktop.windowsOf(d.editor).front();
  const std::int64_t buttonless = d.desktop.windowsOf(d.notes).front();
  d.desktop.window(unsaved)->asksToSave = true;
  d.desktop.window(buttonless)->hasCloseButton = false;
  auto* switcher = d.app->delegate().switcher();
  auto listed = [&](std::int64_t window) {
    for (const auto& entry : *switcher->session())
      if (entry.windowNumber == window) return true;
    return false;
  };
  auto chordOver = [&](int closes) {
    d.hold(kCommand);
    d.tab();
    d.pause(test::kPastHUDReveal);
    for (int i = 0; i < closes; ++i) d.key(platform::KeyCode::kW);
    d.key(platform::KeyCode::kEscape);
    d.release();
    d.pause(0.5);
  };
  chordOver(2);  // the editor's window, then the notes' window that took its place
  EXPECT_EQ(d.desktop.windowsOf(d.editor), std::vector<std::int64_t>{unsaved});
  EXPECT_EQ(d.desktop.windowsOf(d.notes), std::vector<std::int64_t>{buttonless});

  d.hold(kCommand);
  d.tab();
  ASSERT_TRUE(switcher->session());
  EXPECT_TRUE(listed(unsaved));
  EXPECT_TRUE(listed(buttonless));
  d.key(platform::KeyCode::kEscape);
  d.release();

  d.desktop.window(unsaved)->asksToSave = false;  // saved: the next W closes it
  chordOver(1);
  EXPECT_TRUE(d.desktop.windowsOf(d.editor).empty());
  d.hold(kCommand);
  d.tab();
  ASSERT_TRUE(switcher->session());
  EXPECT_FALSE(listed(unsaved));
  EXPECT_FALSE(d.services().mru->find(SwitchableItem::windowItemID("com.example.editor", unsaved)));
  d.key(platform::KeyCode::kEscape);
  d.release();
}

TEST(ChordScenario, AChordOpenedInTheSameBurstAsTheLastOnesReleaseListsThatChoiceFirst) {
  Desk d;
  auto* switcher = d.app->delegate().switcher();
  d.hold(kCommand);
  d.tab();
  d.tab();
  ASSERT_TRUE(switcher->session());
  const std::string chosen = (*switcher->session())[2].id;
  // The release and the next chord's keys come before the loop turns, as on a loaded machine.
  d.desktop.input().setModifiers(0);
  d.desktop.input().setModifiers(kCommand);
  d.desktop.input().press(platform::KeyCode::kTab, kCommand);
  ASSERT_TRUE(switcher->session());
  EXPECT_EQ(switcher->session()->front().id, chosen);
  d.release();
}

TEST(ChordScenario, AChordOpenWhenTheMachineSleepsOrTheScreenLocksActivatesNothingAtTheReturn) {
  for (bool locks : {false, true}) {
    Desk d;
    const platform::Pid before = *d.frontmostPid();
    d.hold(kCommand);
    d.tab();
    d.pause(test::kPastHUDReveal);
    ASSERT_TRUE(d.app->delegate().switcher()->session());
    if (locks)
      d.desktop.lockScreen();
    else
      d.desktop.sleep();
    d.pause(0.1);
    EXPECT_FALSE(d.app->delegate().switcher()->session()) << (locks ? "locked" : "asleep");
    if (locks)
      d.desktop.unlockScreen();
    else
      d.desktop.wake();
    d.release();
    d.pause(0.5);
    EXPECT_EQ(d.frontmostPid(), before) << (locks ? "locked" : "asleep");
  }
}

TEST(ChordScenario, AMissedReleaseIsCommittedByTheReleasePollOfAHotKeyChord) {
  Desk d;
  // Secure input hides the Tab from the tap: the fallback hot key opens the chord and watches
  // for the release itself.
  d.desktop.secureInput.enabled = true;
  d.hold(kCommand);
  d.tab();
  ASSERT_TRUE(d.app->delegate().switcher()->session());
  d.desktop.input().loseEventsBeforeTaps = true;  // the release never reaches the tap
  d.release();
  d.desktop.input().loseEventsBeforeTaps = false;
  d.pause(0.1);
  EXPECT_FALSE(d.app->delegate().switcher()->session());
  d.pause(1.5);
  EXPECT_EQ(d.frontmostPid(), d.editor);
  auto lines = d.healthLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.rfind("chord press reached the fallback hotkey", 0) == 0;
                         }),
            lines.end());
}

TEST(ChordScenario, AStuckChordIsEndedByTheWatchdogWithoutActivatingAnything) {
  Desk d;
  d.hold(kCommand);
  d.tab();
  d.desktop.input().loseEventsBeforeTaps = true;
  d.release();
  d.desktop.input().loseEventsBeforeTaps = false;
  EXPECT_TRUE(d.app->delegate().switcher()->session());
  d.pause(2.5);
  EXPECT_FALSE(d.app->delegate().switcher()->session());
  EXPECT_EQ(d.frontmostPid(), d.terminal);
  auto lines = d.healthLines();
  EXPECT_NE(
      std::find(
          lines.begin(), lines.end(),
          "chord watchdog: trigger modifier has been up for two ticks with the chord still open; ending it"),
      lines.end());
}

TEST(ChordScenario, APressTheHardwareSawButNothingReceivedIsLoggedAsMissed) {
  Desk d;
  d.desktop.input().loseEventsBeforeTaps = true;
  d.hold(kCommand);
  d.pause(0.1);
  d.desktop.input().keyDown(platform::KeyCode::kTab, kCommand);  // held long enough to be sampled
  d.pause(0.08);
  d.desktop.input().keyUp(platform::KeyCode::kTab, kCommand);
  d.release();
  d.desktop.input().loseEventsBeforeTaps = false;
  d.pause(2);
  auto lines = d.healthLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("\u2318TAB MISSED", 0) == 0; }),
            lines.end());
}

TEST(ChordScenario, TheSystemSwitcherIsOffWhileWeOwnTheChordAndBackAfterQuitting) {
  Desk d;
  EXPECT_FALSE(d.desktop.symbolicHotKeys().isEnabled(1));
  d.services().preferences->hotkeyMode.set(HotkeyMode::optionTab);
  d.pause(0.1);
  EXPECT_TRUE(d.desktop.symbolicHotKeys().isEnabled(1));  // Option-Tab mode gives Command-Tab back
  d.hold(kCommand);
  d.tab();
  d.release();
  EXPECT_EQ(d.desktop.input().systemSwitcherShown, 1);
  d.services().preferences->hotkeyMode.set(HotkeyMode::commandTab);
  d.pause(0.1);
  EXPECT_FALSE(d.desktop.symbolicHotKeys().isEnabled(1));

  d.desktop.application().terminate();  // the application's Quit
  EXPECT_TRUE(d.app->hasTerminated());
  EXPECT_TRUE(d.desktop.symbolicHotKeys().isEnabled(1));
  EXPECT_EQ(d.healthLines().back(), "quit");
}

TEST(ChordScenario, WithoutAccessibilityAtLaunchTheTapStartsWithinThreeSecondsOfTheGrant) {
  AppWorld w;
  auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries"});
  w.launchApp("com.example.editor", "Editor", {"main.cpp"});
  w.desktop.accessibilityTrusted = false;
  w.launch();
  EXPECT_FALSE(w.app->delegate().eventTap()->hasTap());
  EXPECT_EQ(w.app->delegate().statusItem().icon(), StatusItemController::Icon::warning);
  w.pause(10);
  EXPECT_FALSE(w.app->delegate().eventTap()->hasTap());
  w.desktop.accessibilityTrusted = true;
  w.pause(3.0);
  EXPECT_TRUE(w.app->delegate().eventTap()->hasTap());
  EXPECT_EQ(w.app->delegate().statusItem().icon(), StatusItemController::Icon::healthy);
  (void)notes;
}

// A consent question that falls due while a chord is open waits for the chord to end: it does not
// take the front from under the chord, so Escape leaves the person where they were.
TEST(ChordScenario, AQuestionDueDuringAChordWaitsForItsEnd) {
  AppWorld d;
  const auto mail = d.launchApp("com.apple.mail", "Mail", {"Inbox"});
  const auto notes = d.launchApp("com.example.notes", "Notes", {"Groceries"});
  d.beforeLaunch = [](Services& s) {  // set up once, the shell's question already answered
    s.preferences->hasCompletedOnboarding.set(true);
    s.preferences->terminalShellIntegrationAsked.set(true);
  };
  d.launch();
  d.desktop.activate(mail);
  d.pause(2);
  d.desktop.activate(notes);
  d.pause(2);
  d.services().preferences->terminalShellIntegrationAsked.set(false);
  d.hold(kCommand);
  d.tab();
  d.pause(0.3);
  ASSERT_TRUE(d.app->delegate().switcher()->session());
  d.services().terminalIntegration->scheduleConsent();
  d.pause(1.5);
  auto& alerts = d.desktop.application().alertsShown;
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(d.frontmostPid(), notes);
  d.key(platform::KeyCode::kEscape);
  d.release();
  EXPECT_EQ(d.frontmostPid(), notes);
  // Once the chord is over the question comes, in front.
  d.pause(0.5);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts.front(), TerminalIntegrationInstaller::kConsentMessage);
  EXPECT_EQ(d.frontmostPid(), d.desktop.selfPid());
}

// A display that goes away while the chord shows its HUD there: the HUD moves onto a display that
// is left, and the chord goes on from the entry it was on.
TEST(ChordScenario, TheHUDMovesOntoARemainingDisplayWhenItsDisplayGoesAway) {
  Desk d;
  d.desktop.addDisplay({.id = 2, .frame = {1440, 0, 1280, 800}, .currentSpace = 102, .spaces = {102}});
  d.desktop.movePointer({2000, 400});
  d.hold(kCommand);
  d.tab();
  d.pause(test::kPastHUDReveal);
  auto* switcher = d.app->delegate().switcher();
  HUDController& hud = switcher->hud();
  auto onDisplay = [&](std::size_t display) {
    const Rect visible = d.desktop.screens().screens().at(display).visibleFrame, panel = *hud.panelFrame();
    return panel.x >= visible.x && panel.y >= visible.y && panel.maxX() <= visible.maxX() + 0.5 &&
           panel.maxY() <= visible.maxY() + 0.5;
  };
  auto visible = [&](std::size_t display) { return d.desktop.screens().screens().at(display).visibleFrame; };
  ASSERT_TRUE(onDisplay(1));

  ASSERT_TRUE(d.desktop.removeDisplay(2));
  EXPECT_TRUE(onDisplay(0));
  EXPECT_NEAR(hud.panelFrame()->midX(), visible(0).midX(), 0.5);
  EXPECT_TRUE(d.hudVisible());
  EXPECT_EQ(hud.model().selectedIndex(), 1);
  d.tab();
  d.release();
  d.pause(1.5);
  EXPECT_EQ(d.frontmostPid(), d.notes);
}

}  // namespace
}  // namespace velvix
