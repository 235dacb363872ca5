#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>

#include "Core/MicMute.hpp"
#include "Core/Preferences.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Simulated/SampleDesktop.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimAudioInput.hpp"
#include "Platform/Simulated/SimInput.hpp"
#include "Platform/Simulated/SimMenuBar.hpp"
#include "Platform/Simulated/SimScreenCapture.hpp"
#include "Platform/Simulated/SimSystemMenu.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/PermissionsService.hpp"
#include "TestSupport/AppWorld.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"

namespace velvix {
namespace {

// The program over the built-in sample desktop, with the desktop window and its system menu.
struct SampleWorld {
  // `previousRun`: a run on the same home folder that quit before this one.
  explicit SampleWorld(const test::AppWorld* previousRun = nullptr) : w(previousRun) {
    test::ensureQtApplication();
    EXPECT_EQ(sim::SampleDesktop::load(w.desktop, sim::SampleDesktop::builtIn()), std::nullopt);
    w.launch();
    w.pause(1);
    view.emplace(w.desktop);
    view->menuBar = &w.app->menuBar();
    w.services().placement->fill(&*view);
  }
  // The menu as it opens now.
  platform::Menu& menu() {
    auto& menu = view->systemMenu().menu();
    menu.willOpen();
    return menu;
  }
  bool choose(const std::string& title) { return menu().choose(title); }
  bool checked(const std::string& title) { return menu().find(title) && menu().find(title)->checked; }
  std::string statusSymbol() {
    w.app->menuBar().openStatusMenu();  // the status item looks again as it opens
    return w.app->menuBar().statusImage ? w.app->menuBar().statusImage->symbol : "";
  }
  std::optional<platform::Pid> pidOf(const std::string& bundleID) {
    for (const auto* app : w.desktop.apps())
      if (app->bundleID == bundleID) return app->pid;
    return std::nullopt;
  }

  test::AppWorld w;
  std::optional<qt::SimDesktopView> view;
};

// Each state the status item describes comes from the menu, and goes again.
TEST(SimulatedSystemMenu, PermissionsSecureInputAndTheTapProduceWhatTheStatusItemShows) {
  SampleWorld s;
  EXPECT_EQ(s.statusSymbol(), "command");

  ASSERT_TRUE(s.checked("Accessibility"));
  ASSERT_TRUE(s.choose("Accessibility"));
  s.w.pause(5);
  EXPECT_EQ(s.statusSymbol(), "exclamationmark.triangle");
  ASSERT_TRUE(s.choose("Accessibility"));
  s.w.pause(5);
  EXPECT_EQ(s.statusSymbol(), "command");

  ASSERT_TRUE(s.choose("Held by Terminal"));
  EXPECT_TRUE(s.checked("Held by Terminal"));
  s.w.pause(5);
  EXPECT_EQ(s.statusSymbol(), "lock");
  EXPECT_NE(s.w.app->menuBar().statusToolTip.value_or("").find("Terminal"), std::string::npos);
  ASSERT_TRUE(s.choose("Off"));
  s.w.pause(5);
  EXPECT_EQ(s.statusSymbol(), "command");

  ASSERT_TRUE(s.choose("Automation of Terminal"));
  EXPECT_EQ(s.w.desktop.privacy.automation["com.apple.Terminal"], -1743);

  ASSERT_FALSE(s.w.desktop.input().enabledTaps().empty());
  ASSERT_TRUE(s.choose("Disable the Event Tap (as for a Slow Tap)"));
  EXPECT_TRUE(s.w.desktop.input().enabledTaps().empty());
}

// Sleep and the lock screen hand the session back with the event tap off; the program switches it
// on again at each of the four returns and names the one it was.
TEST(SimulatedSystemMenu, SleepWakeLockAndUnlockComeBackWithTheTapSwitchedOnAgain) {
  namespace WN = platform::WorkspaceNotification;
  SampleWorld s;
  sim::SimInput& input = s.w.desktop.input();
  ASSERT_EQ(input.enabledTaps().size(), 1u);
  const auto tap = input.enabledTaps().front();

  ASSERT_TRUE(s.choose("Sleep"));
  EXPECT_FALSE(s.menu().find("Sleep"));
  s.w.pause(1);
  ASSERT_TRUE(s.choose("Wake"));
  s.w.pause(1);
  EXPECT_TRUE(input.isEnabled(tap));
  ASSERT_TRUE(s.choose("Lock Screen"));
  s.w.pause(1);
  ASSERT_TRUE(s.choose("Unlock Screen"));
  s.w.pause(1);
  EXPECT_TRUE(input.isEnabled(tap));
  // The returns the menu does not make alone: the screens waking, a session switched back to.
  for (const char* name : {WN::kScreensDidWake, WN::kSessionDidBecomeActive}) {
    input.setEnabled(tap, false);
    s.w.desktop.workspace().notificationCenter().post(name);
    s.w.pause(1);
    EXPECT_TRUE(input.isEnabled(tap)) << name;
  }
  const auto lines = s.w.healthLines();
  for (const std::string name :
       {"NSWorkspaceDidWakeNotification", "com.apple.screenIsUnlocked",
        "NSWorkspaceScreensDidWakeNotification", "NSWorkspaceSessionDidBecomeActiveNotification"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), "event tap was disabled at " + name + "; re-enabling"),
              lines.end())
        << name;
}

// Asleep the screen is dark, locked it shows the lock screen: nothing of the session shows there
// (no window, no Dock, no panel of Velvix, no picture of a window), and the keyboard reaches
// nothing but the simulated system's menu, so the switcher does not open. Woken or unlocked, all
// of it is back.
TEST(SimulatedSystemMenu, AsleepOrLockedTheScreenShowsAndTakesNothingOfTheSession) {
  SampleWorld s;
  s.w.services().preferences->terminalShellIntegrationAsked.set(true);
  qt::SimDesktopView& view = *s.view;
  view.resize(1440, 900);
  view.show();
  auto chord = [&] {
    for (auto [type, key, modifiers] : {std::tuple{QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier},
                                        std::tuple{QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier},
                                        std::tuple{QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier}}) {
      QKeyEvent event(type, key, modifiers);
      QCoreApplication::sendEvent(&view, &event);
    }
    s.w.pause(0.5);
    const bool opened = s.w.app->delegate().switcher()->session() != nullptr;
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &up);
    s.w.pause(0.5);
    return opened;
  };
  const auto window = s.w.desktop.stackingOrder().front();
  const Rect frame = s.w.desktop.window(window)->bounds;
  const QPoint inside = view.toView({frame.midX(), frame.midY()}).toPoint();
  for (const char* away : {"Sleep", "Lock Screen"}) {
    const QColor shown = view.grab().toImage().pixelColor(inside);
    ASSERT_TRUE(s.choose(away));
    s.w.pause(0.5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.scene().windows.empty() && view.scene().dock.empty()) << away;
    EXPECT_NE(view.grab().toImage().pixelColor(inside), shown) << away;
    EXPECT_FALSE(chord()) << away;
    std::optional<RGBAImage> picture{RGBAImage{}};
    s.w.desktop.screenCapture().screenshot(
        window, 100, 80, [&](std::optional<RGBAImage> image, std::string) { picture = image; });
    s.w.pause(0.5);
    EXPECT_FALSE(picture) << away;
    ASSERT_TRUE(s.choose(std::string(away) == "Sleep" ? "Wake" : "Unlock Screen"));
    s.w.pause(0.5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.scene().windows.empty());
    EXPECT_EQ(view.grab().toImage().pixelColor(inside), shown) << away;
    EXPECT_TRUE(chord()) << away;
  }
}

TEST(SimulatedSystemMenu, LaunchesAndQuitsApplicationsAndSwitchesSpaces) {
  SampleWorld s;
  s.w.services().preferences->terminalShellIntegrationAsked.set(true);  // no question comes in front
  ASSERT_TRUE(s.pidOf("com.apple.TextEdit"));
  ASSERT_TRUE(s.choose("Quit TextEdit"));
  EXPECT_FALSE(s.pidOf("com.apple.TextEdit"));
  ASSERT_TRUE(s.choose("Launch TextEdit"));
  s.w.pause(1);
  EXPECT_TRUE(s.pidOf("com.apple.TextEdit"));
  EXPECT_FALSE(s.choose("Quit Velvix"));  // this program quits through its own menu

  auto& display = s.w.desktop.displays().front();
  ASSERT_TRUE(s.choose("Space 2"));
  EXPECT_EQ(display.currentSpace, 2u);
  EXPECT_TRUE(s.checked("Space 2"));
  // As on the system, the front window of the Space it went to is active, and the switcher lists it.
  s.w.pause(0.5);
  EXPECT_EQ(s.w.frontmostPid(), s.pidOf("com.example.Calendar"));
  s.w.hold(platform::EventFlag::kCommand);
  s.w.tab();
  const auto* listed = s.w.app->delegate().switcher()->session();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(std::any_of(listed->begin(), listed->end(),
                          [](const SwitchableItem& item) { return item.title == "December"; }));
  s.w.key(platform::KeyCode::kEscape);
  s.w.release();
  ASSERT_TRUE(s.choose("Space 1"));
  s.w.pause(0.5);
  EXPECT_NE(s.w.frontmostPid(), s.pidOf("com.example.Calendar"));

  // Calendar's only window is on Space 2: activating it goes there.
  s.w.desktop.activate(*s.pidOf("com.example.Calendar"));
  EXPECT_EQ(display.currentSpace, 2u);
  s.w.desktop.activate(*s.pidOf("com.apple.mail"));  // Mail's window is on Space 1
  EXPECT_EQ(display.currentSpace, 1u);
}

// The simulated Mac keeps its permissions across runs: one withdrawn stays withdrawn after
// "Restart Velvix", so the launch asks for it again in the re-grant window; granted again there,
// it stays granted.
TEST(SimulatedSystemMemory, AWithdrawnPermissionStaysWithdrawnAndTheNextLaunchAsksForIt) {
  auto first = std::make_unique<SampleWorld>();
  for (const char* permission : {"Accessibility", "Screen Recording", "Automation of Terminal"})
    ASSERT_TRUE(first->choose(permission)) << permission;
  first->w.services().permissions->relaunchApp();  // "Restart Velvix"
  ASSERT_TRUE(first->w.app->hasTerminated());
  first->view.reset();
  first->w.app.reset();

  auto restarted = std::make_unique<SampleWorld>(&first->w);
  for (const char* permission : {"Accessibility", "Screen Recording", "Automation of Terminal"})
    EXPECT_FALSE(restarted->checked(permission)) << permission;
  EXPECT_TRUE(restarted->checked("Input Monitoring"));
  EXPECT_EQ(restarted->statusSymbol(), "exclamationmark.triangle");
  ASSERT_TRUE(restarted->w.services().onboardingWindow->window());
  EXPECT_EQ(restarted->w.services().onboardingWindow->mode(), OnboardingMode::regrant);
  ASSERT_TRUE(restarted->choose("Accessibility"));
  restarted->w.app->terminate();
  restarted->view.reset();
  restarted->w.app.reset();

  SampleWorld third(&restarted->w);
  EXPECT_TRUE(third.checked("Accessibility"));
  EXPECT_EQ(third.statusSymbol(), "command");
  EXPECT_FALSE(third.w.services().onboardingWindow->window());
}

// Another application mutes or unmutes the microphone, now or once Velvix has quit: a mute
// Velvix's key made and another application lifted while Velvix was not running is no longer
// Velvix's at the next launch, so the key then mutes.
TEST(SimulatedSystemMenu, AnotherAppMutesOrUnmutesTheMicrophoneNowOrOnceVelvixHasQuit) {
  auto first = std::make_unique<SampleWorld>();
  sim::SimAudioInput& mic = first->w.desktop.microphone();
  ASSERT_TRUE(first->choose("Mute as Another App"));
  EXPECT_TRUE(mic.muted);
  EXPECT_TRUE(first->menu().find("The Input Is Muted"));
  ASSERT_TRUE(first->choose("Unmute as Another App"));
  EXPECT_FALSE(mic.muted);

  auto held = [](SampleWorld& s) { return s.w.services().defaults->boolean(MicMute::kHeldKey); };
  first->w.desktop.input().press(platform::KeyCode::kMicrophone);  // Velvix's key mutes it
  ASSERT_TRUE(first->w.loop.runUntil([&] { return held(*first); }));
  ASSERT_TRUE(first->choose("Unmute Once Velvix Has Quit"));
  EXPECT_TRUE(first->checked("Unmute Once Velvix Has Quit"));
  first->w.desktop.application().alertAnswer = 1;  // "Quit, Leave Muted"
  first->w.app->terminate();
  EXPECT_GT(mic.level, 0.5f);  // lifted once Velvix had quit
  first->view.reset();
  first->w.app.reset();

  SampleWorld next(&first->w);
  EXPECT_FALSE(held(next));
  EXPECT_TRUE(next.menu().find("The Input Is On"));
  next.w.desktop.input().press(platform::KeyCode::kMicrophone);
  EXPECT_TRUE(next.w.loop.runUntil([&] { return held(next); }));
}

// Each application's icon is rounded (its corners show what is behind) and in a colour of its
// own, so a selection behind it shows and neighbours in the Dock differ.
TEST(SimulatedSystemIcons, RoundedAndDistinct) {
  SampleWorld s;
  std::vector<QColor> colours;
  for (const auto* app : s.w.desktop.apps()) {
    if (app->pid == s.w.desktop.selfPid() || app->bundleID == "com.apple.dock") continue;
    const QImage icon = qt::toQImage(s.w.desktop.workspace().applicationIcon(app->pid));
    ASSERT_FALSE(icon.isNull());
    const int n = icon.width();
    for (QPoint corner : {QPoint(1, 1), QPoint(n - 2, 1), QPoint(1, n - 2), QPoint(n - 2, n - 2)})
      EXPECT_EQ(icon.pixelColor(corner).alpha(), 0) << *app->bundleID;
    const QColor body = icon.pixelColor(n / 6, n / 2);  // left of the letter
    for (const QColor& other : colours) {
      const int apart = std::abs(body.hue() - other.hue());
      EXPECT_GT(std::min(apart, 360 - apart), 10) << *app->bundleID;
    }
    colours.push_back(body);
  }
  EXPECT_GE(colours.size(), 6u);
}

}  // namespace
}  // namespace velvix
