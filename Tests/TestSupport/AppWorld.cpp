/*
 * Builds the whole application over a simulated desktop and main loop, and drives it through the
 * simulated keyboard in virtual time. A world can first inherit what a previous run left behind:
 * its simulated-system folder and its user settings. launch() then builds the options from the
 * world's own home, settings and timers, and runs the launch sequence. The keyboard helpers keep
 * the held modifiers in held_, so every press carries them, and each helper drains the loop before
 * returning. The outcome queries then read the desktop's stacking order, the switcher HUD and the
 * flushed log files.
 */
#include "TestSupport/AppWorld.hpp"

#include <fstream>

#include "Core/Preferences.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/Simulated/SimSystemState.hpp"
#include "Support/AppIdentity.hpp"
#include "Support/DebugLog.hpp"
#include "TestSupport/LogLines.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/WorldQueues.hpp"
#include "UI/HUD/HUDController.hpp"

namespace velvix::test {
// The Qt application must exist before anything builds UI, and the desktop lists this program as
// running under the app's own identity before any launch.
AppWorld::AppWorld(const AppWorld* previousRun) {
  ensureQtApplication();
  desktop.launchSelf(AppIdentity::kBundleIdentifier, AppIdentity::kName);
  if (!previousRun) return;
  // The simulated system's folder is carried over only if the previous run created it, and the
  // copy lands in this world's fresh temporary home.
  const auto kept = previousRun->home.path() / sim::SimSystemState::kFolderName;
  if (std::filesystem::exists(kept))
    std::filesystem::copy(kept, home.path() / sim::SimSystemState::kFolderName,
                          std::filesystem::copy_options::recursive);
  // Only values a user set are replayed, one key at a time, into this world's in-memory store.
  const auto values = previousRun->settings.userValues();
  for (const auto& [key, value] : values.items()) settings.set(key, value);
}

AppWorld::~AppWorld() {
  // Buffered log lines are written out before the app is destroyed; nothing is flushed if launch()
  // was never called.
  if (app) app->services().log->flush();
  app.reset();
}

platform::Pid AppWorld::launchApp(const std::string& bundleID, const std::string& name,
                                  const std::vector<std::string>& windows) {
  auto pid = desktop.launch({.bundleID = bundleID, .name = name});
  // Each window is shifted 30 points right and down from the one before it. Three windows sit at
  // 120,90, then 150,120, then 180,150, all 800 by 560.
  double offset = 0;
  for (const auto& title : windows) {
    desktop.addWindow(pid, {.title = title, .bounds = {120 + offset, 90 + offset, 800, 560}});
    offset += 30;
  }
  return pid;
}

void AppWorld::launch() {
  VelvixAppOptions built = options;
  built.home = home.path();
  built.settings = &settings;
  built.backgroundTimers = &backgroundTimers;
  // File work runs on the virtual loop unless the options already supply serial queues, so it
  // proceeds in step with loop.advance.
  if (!built.serialQueues) built.serialQueues = fileWorkOnTheLoop(loop);
  built.simulatedSocketPeers = !realSocketPeers;
  // Onboarding is marked done and debug logging is turned on before the test's own hook runs, so
  // the hook can override both; debugLines needs debug logging on.
  built.beforeLaunch = [this](Services& services) {
    services.preferences->hasCompletedOnboarding.set(true);
    services.preferences->debugLogging.set(true);
    if (beforeLaunch) beforeLaunch(services);
  };
  app = std::make_unique<VelvixApp>(desktop, std::move(built));
  app->launch();
  // Half a virtual second lets the timers and queued work scheduled during launch run.
  loop.advance(0.5);
}

void AppWorld::hold(std::uint64_t flags) {
  // Flags accumulate: hold(a) followed by hold(b) keeps both down until release().
  held_ |= flags;
  desktop.input().setModifiers(held_);
}

void AppWorld::release() {
  held_ = 0;
  desktop.input().setModifiers(0);
  loop.runUntilIdle();
}

void AppWorld::tab(std::uint64_t extraFlags) {
  desktop.input().press(platform::KeyCode::kTab, held_ | extraFlags);
  loop.runUntilIdle();
}

void AppWorld::key(std::int64_t code) {
  desktop.input().press(code, held_);
  loop.runUntilIdle();
}

std::int64_t AppWorld::frontWindow() const {
  for (auto number : desktop.stackingOrder()) {
    const sim::SimWindow* w = desktop.window(number);
    // The front window is the first entry in stacking order that exists, is not minimized and sits
    // on layer 0; zero means there is none.
    if (w && !w->minimized && w->layer == 0) return number;
  }
  return 0;
}

std::string AppWorld::frontWindowTitle() const {
  const sim::SimWindow* w = desktop.window(frontWindow());
  // An untitled window, or having no front window, yields an empty string.
  return w && w->title ? *w->title : std::string();
}

bool AppWorld::hudVisible() {
  // This needs launch() to have created app; it is false while no switcher exists.
  auto* switcher = app->delegate().switcher();
  return switcher && switcher->hud().isVisible();
}

std::vector<std::string> AppWorld::healthLines() {
  // Flushed first so that lines still in the buffer appear in the file being read.
  app->services().log->flush();
  return logMessages(app->services().log->healthPath());
}

std::vector<std::string> AppWorld::debugLines() {
  app->services().log->flush();
  return logMessages(app->services().log->debugPath());
}

}  // namespace velvix::test
