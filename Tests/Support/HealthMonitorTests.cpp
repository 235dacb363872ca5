#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Input/SwitcherHotkey.hpp"
#include "Platform/Linux/ThreadBackgroundTimers.hpp"
#include "Platform/Simulated/SimInputState.hpp"
#include "Platform/Simulated/SimSecureInputState.hpp"
#include "Support/HealthMonitor.hpp"
#include "Support/SupportFolder.hpp"
#include "TestSupport/Eventually.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

namespace fs = std::filesystem;
using platform::EventType;
using platform::InputEvent;
using platform::EventFlag::kCommand;
using platform::KeyCode::kTab;

// Every report of a press that never arrived starts with this, so tests select those lines by it.
constexpr const char* kMissed = "⌘TAB MISSED";

// Sets both the access and modification times to whole seconds. A failed ASSERT here returns only
// from this helper, not from the calling test.
void setModified(const fs::path& file, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// time is set; writing after setModified would reset the modification time.
void writeFile(const fs::path& file, const std::string& text, std::optional<std::time_t> modified = {}) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  if (modified) setModified(file, *modified);
}

// A missing file makes the stream fail, so the range is empty and the result is an empty string.
std::string contents(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The monitor is the world's own, and faults counts how many times it raised a fault.
struct HealthWorld : test::TestWorld {
  HealthMonitor& monitor = healthMonitor();
  int faults = 0;

  // Replacing onFault here means every fault the world's monitor raises in these tests increments
  // faults.
  HealthWorld() {
    services();
    monitor.onFault = [this] { ++faults; };
  }
  sim::SimInput& input() { return desktop.input(); }
  // What the world's monitor watches, with its poll run by `timers` instead.
  HealthMonitor::Collaborators collaborators(platform::BackgroundTimers& timers) {
    // Every member is the world's own except backgroundTimers. The simulated input serves as both
    // the event-tap list and the keyboard list.
    return {.loop = loop,
            .backgroundTimers = timers,
            .input = desktop.inputState(),
            .secureInput = desktop.secureInputState(),
            .symbolicHotKeys = desktop.symbolicHotKeys(),
            .eventTaps = desktop.input(),
            .processes = desktop.processes(),
            .keyboards = desktop.input(),
            .workspace = desktop.workspace(),
            .log = log(),
            .home = home.path()};
  }
  // Stands in for the event tap: counts the Command-Tab presses that reach it and consumes them.
  void installTap() {
    // Returning true passes the event on and false consumes it. Only a non-repeating Tab with
    // Command is counted and consumed; an autorepeated Command-Tab returns true uncounted.
    desktop.input().createTap(InputEvent::maskBit(EventType::keyDown), [this](InputEvent& event) {
      if (event.keyCode != kTab || !(event.flags & kCommand) || event.autorepeat) return true;
      monitor.addArrival();
      return false;
    });
  }
  // Command is held, Tab goes down for `held` seconds and up again, then Command is released.
  void commandTab(double held = 0.05) {
    // The 0.2 s before Tab is two of the 0.1 s idle poll intervals seen in the recording test, so
    // the poll can see Command held and speed up first.
    input().setModifiers(kCommand);
    loop.advance(0.2);
    input().keyDown(kTab, kCommand);
    loop.advance(held);
    input().keyUp(kTab, kCommand);
    loop.advance(0.05);
    input().setModifiers(0);
  }
  // Keeps the health lines that begin with `start`, in the order they were written.
  std::vector<std::string> linesStartingWith(const std::string& start) {
    std::vector<std::string> lines;
    for (auto& line : healthLines())
      if (line.starts_with(start)) lines.push_back(line);
    return lines;
  }
};

// ---- the previous run

TEST(HealthMonitor, AFirstLaunchReportsNothingAndLeavesAPrivateMarkerThatACleanExitRemoves) {
  HealthWorld w;
  w.monitor.start();
  w.monitor.start();  // does nothing: in particular, it does not take its own marker for a crash
  EXPECT_TRUE(w.linesStartingWith("previous run").empty());
  // The marker holds this process's id followed by a line feed.
  EXPECT_EQ(contents(w.monitor.markerPath()), std::to_string(::getpid()) + "\n");
  struct stat folder {};
  ASSERT_EQ(::stat(SupportFolder::path(w.home.path()).c_str(), &folder), 0);
  // The support folder the marker lives in is readable, writable and searchable by its owner only.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  w.monitor.markCleanExit();
  EXPECT_FALSE(fs::exists(w.monitor.markerPath()));
  // Watching has stopped: a change of suspects after the clean exit is not written after "quit".
  w.input().foreignTaps.push_back({.ownerPID = 7001, .listenOnly = true, .eventsOfInterest = 0x400});
  // Thirty seconds after the clean exit, the new foreign tap still produces no suspects line.
  w.loop.advance(30);
  EXPECT_TRUE(w.linesStartingWith("input suspects").empty());
}

TEST(HealthMonitor, ALaunchAfterARunThatDidNotQuitNamesTheCrashReportsWrittenSince) {
  HealthWorld w;
  const std::time_t started = 1767222000;  // 2025-12-31T23:00:00Z
  // The marker names another process. Its modification time, not its text, is the start time the
  // report gives.
  writeFile(w.monitor.markerPath(), "4242\n", started);
  const fs::path reports = w.monitor.crashReportsFolder();
  writeFile(reports / "Velvix_helper.crash", "", started + 400);
  writeFile(reports / "Velvix-2025-12-31-230512.ips", "", started + 300);
  writeFile(reports / "Velvix-2025-12-30-080000.ips", "", started - 86400);  // an older run's
  // A report of another program is left out, although it was written after the marker.
  writeFile(reports / "Safari-2025-12-31-230600.ips", "", started + 360);
  // The name match is case-sensitive, so this lowercase report is left out.
  writeFile(reports / "velvix-lowercase.ips", "", started + 360);
  w.monitor.start();
  // Only reports written after the marker and named for the program count. They are listed in one
  // line, not in the order they were written.
  EXPECT_EQ(w.linesStartingWith("previous run"),
            (std::vector<std::string>{
                "previous run (started 2025-12-31T23:00:00Z) ended without quitting: crashed, "
                "force quit, killed or logged out; crash reports: "
                "Velvix-2025-12-31-230512.ips, Velvix_helper.crash"}));
  // Once the old marker is reported, it is replaced with this process's own.
  EXPECT_EQ(contents(w.monitor.markerPath()), std::to_string(::getpid()) + "\n");
}

// ---- presses that never arrived

TEST(HealthMonitor, PressesThatReachTheTapOrOnlyTheFallbackHotKeyProduceNothing) {
  HealthWorld w;
  w.installTap();
  w.systemSwitcherShortcut().set(true);
  // The fallback hot key counts its presses as arrivals too, so a press is missed only if neither
  // receiver sees it.
  SwitcherHotkey hotkey(w.desktop.input(), w.log());
  hotkey.onPress = [&](bool) { w.monitor.addArrival(); };
  hotkey.registerMode(HotkeyMode::commandTab);
  // Presses are watched only while the chord is owned; the test at the end of this group shows the
  // case where it is not.
  w.monitor.setOwns(true);
  w.monitor.start();
  w.commandTab();
  w.desktop.secureInput.enabled = true;  // the tap is blind, the hot key is not
  w.commandTab();
  w.loop.advance(3);
  // The first press is counted by the tap, and the second by the hot key while secure input blinds
  // the tap.
  EXPECT_EQ(w.monitor.arrivals(), 2);
  EXPECT_TRUE(w.linesStartingWith(kMissed).empty());
  EXPECT_EQ(w.faults, 0);
}

TEST(HealthMonitor, APressTheKeyboardSawButNothingReceivedIsReportedOnceAfterOneAndAHalfSecondsThenOneFault) {
  HealthWorld w;
  w.installTap();
  w.systemSwitcherShortcut().set(true);
  w.monitor.setOwns(true);
  w.monitor.start();
  // The simulated keyboard still registers the press, but no tap receives it.
  w.input().loseEventsBeforeTaps = true;
  w.commandTab();
  w.loop.advance(1.0);
  EXPECT_TRUE(w.linesStartingWith(kMissed).empty());  // it may still arrive
  // At 4.3 s after start the 1.5 s wait is long over. The line gives the press time, the system
  // ⌘Tab and secure-input state, and the suspects.
  w.loop.advance(3.0);
  EXPECT_EQ(w.linesStartingWith(kMissed),
            (std::vector<std::string>{
                "⌘TAB MISSED: pressed on the keyboard at 2026-01-01T00:00:00Z but never reached Velvix's tap "
                "or its "
                "fallback hotkey; something upstream swallowed it, since the system ⌘Tab was off (secure "
                "input off); "
                "suspects: taps [none], tools [none], keyboards [Apple Internal Keyboard / Trackpad]"}));
  EXPECT_EQ(w.faults, 1);
}

TEST(HealthMonitor, OfTwoQuickPressesTheOneASwallowingTapTookIsReportedAsGoneToTheSystemSwitcher) {
  HealthWorld w;
  w.installTap();
  w.monitor.setOwns(true);  // while the system's own Command-Tab is still on
  w.monitor.start();
  w.commandTab();
  // Another tap ahead of ours starts swallowing every key.
  w.input().createTap(InputEvent::maskBit(EventType::keyDown), [](InputEvent&) { return false; });
  // The swallowing tap sits ahead of ours, so this press is never counted.
  w.commandTab();
  w.loop.advance(2);
  // Only the first press arrived, and only the second is reported.
  EXPECT_EQ(w.monitor.arrivals(), 1);
  auto missed = w.linesStartingWith(kMissed);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_NE(
      missed[0].find("; it went to the native switcher, since the system ⌘Tab was ON (secure input off);"),
      std::string::npos);
  EXPECT_EQ(w.faults, 1);
}

TEST(HealthMonitor, PressesWhileTheChordIsNotOursAreNeverReported) {
  HealthWorld w;
  // setOwns is never called, so a lost press counts for nothing.
  w.monitor.start();
  w.input().loseEventsBeforeTaps = true;
  w.commandTab();
  w.loop.advance(3);
  EXPECT_TRUE(w.linesStartingWith(kMissed).empty());
  EXPECT_EQ(w.faults, 0);
}

// Records every poll interval the monitor asks for.
struct RecordingTimers final : platform::BackgroundTimers {
  struct Task final : platform::RepeatingTask {
    // Refers to the owning RecordingTimers' vector, so a Task must not outlive it.
    std::vector<double>& intervals;
    std::unique_ptr<platform::RepeatingTask> inner;
    Task(std::vector<double>& intervals, std::unique_ptr<platform::RepeatingTask> inner)
        : intervals(intervals), inner(std::move(inner)) {}
    void setInterval(double seconds) override {
      intervals.push_back(seconds);
      inner->setInterval(seconds);
    }
    void cancel() override { inner->cancel(); }
  };
  explicit RecordingTimers(platform::BackgroundTimers& inner) : inner(inner) {}
  std::unique_ptr<platform::RepeatingTask> every(const std::string& label, double interval,
                                                 std::function<void()> work) override {
    intervals.push_back(interval);
    return std::make_unique<Task>(intervals, inner.every(label, interval, std::move(work)));
  }
  platform::BackgroundTimers& inner;
  std::vector<double> intervals;
};

TEST(HealthMonitor, HoldingCommandPollsEvery15MillisecondsSoThatAShortTabTapIsNotMissed) {
  HealthWorld w;
  RecordingTimers timers(w.backgroundTimers);
  HealthMonitor monitor(w.collaborators(timers));
  monitor.setOwns(true);
  monitor.start();
  w.input().loseEventsBeforeTaps = true;
  w.loop.advance(0.5);
  // Tab is held 0.02 s, shorter than the 0.1 s idle interval but longer than the 0.015 s fast one,
  // so only the fast poll can catch it.
  w.commandTab(0.02);
  w.loop.advance(2);
  // The poll starts at 0.1 s, drops to 0.015 s once it sees Command held, and returns to 0.1 s
  // after release.
  EXPECT_EQ(timers.intervals, (std::vector<double>{0.1, 0.015, 0.1}));
  // The short press is still caught, and reported once.
  EXPECT_EQ(w.linesStartingWith(kMissed).size(), 1u);
}

// ---- the main thread

TEST(HealthMonitor, AMainThreadStuckForThreeSecondsIsNoticedByThePollAndSoIsItsReturn) {
  HealthWorld w;
  w.installTap();
  w.monitor.setOwns(true);
  w.monitor.start();
  w.loop.advance(1.0);
  // From 1.0 s the main thread stops running, while the poll goes on.
  w.loop.setMainThreadBlocked(true);
  w.loop.advance(0.5);
  w.input().loseEventsBeforeTaps = true;  // nothing reaches the stuck tap
  w.commandTab();
  // The loop reaches 4.0 s: 1.5 s plus 0.3 s of chord plus 2.2 s. By then the main thread has been
  // blocked for 3.0 s, past the 2.0 s the first report names.
  w.loop.advance(2.2);
  EXPECT_EQ(w.linesStartingWith("main thread").size(), 1u);
  EXPECT_EQ(w.linesStartingWith(kMissed).size(), 1u);
  EXPECT_EQ(w.faults, 0);  // the fault waits for the main thread
  w.loop.setMainThreadBlocked(false);
  w.loop.advance(1.0);
  EXPECT_EQ(w.linesStartingWith("main thread"),
            (std::vector<std::string>{
                "main thread unresponsive for 2.0s and counting; the event tap is starved until "
                "it returns, so ⌘Tab can reach the native switcher meanwhile",
                "main thread responsive again after ~3.0s"}));
  auto missed = w.linesStartingWith(kMissed);
  ASSERT_EQ(missed.size(), 1u);
  // The missed-press line notes that the main thread was hung at the time.
  EXPECT_NE(missed[0].find("(secure input off, main thread hung)"), std::string::npos);
  EXPECT_EQ(w.faults, 1);
}

// The whole process held (SIGSTOP): the poll tells that from a main thread that hung, a press on
// its way when the process stopped is still waited for, and each line says where ⌘Tab went: while
// the system's own ⌘Tab is off, nowhere.
TEST(HealthMonitor, AStoppedProcessIsToldFromAHungMainThreadAndEachSaysWhereCommandTabWent) {
  HealthWorld w;
  w.installTap();
  w.monitor.setOwns(true);
  // With symbolic hot keys 1 and 2 disabled, the lines below report the system ⌘Tab as off.
  for (int key : {1, 2}) w.desktop.symbolicHotKeys().setEnabled(key, false);
  w.monitor.start();
  w.loop.advance(1.0);
  w.input().setModifiers(kCommand);
  w.loop.advance(0.2);
  w.input().loseEventsBeforeTaps = true;  // the press waits in the stopped process's queue
  w.input().keyDown(kTab, kCommand);
  w.loop.advance(0.05);
  w.loop.spend(3.0);  // stopped: neither the main thread nor the poll runs
  w.loop.advance(0.05);
  w.monitor.addArrival();  // the press reaches the tap once the main thread runs again
  w.input().keyUp(kTab, kCommand);
  w.input().setModifiers(0);
  w.loop.advance(2.0);
  // The press arrived after the process ran again, so nothing is missed. The stop is not taken for
  // a hung main thread either.
  EXPECT_TRUE(w.linesStartingWith(kMissed).empty());
  EXPECT_TRUE(w.linesStartingWith("main thread").empty());
  const auto stopped = w.linesStartingWith("Velvix did not run for ");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_NE(stopped[0].find(
                "s (stopped by a signal or a debugger, or held by the system) and runs again; ⌘Tab went "
                "unanswered "
                "meanwhile, since the system ⌘Tab was off"),
            std::string::npos)
      << stopped[0];

  // A real main-thread stall afterwards is still reported. Its line says, in the present tense,
  // that ⌘Tab goes unanswered.
  w.loop.setMainThreadBlocked(true);
  w.loop.advance(2.5);
  w.loop.setMainThreadBlocked(false);
  w.loop.advance(1.0);
  EXPECT_EQ(
      w.linesStartingWith("main thread unresponsive"),
      std::vector<std::string>{"main thread unresponsive for 2.0s and counting; the event tap is starved "
                               "until it returns, so ⌘Tab goes unanswered meanwhile, since the system "
                               "⌘Tab is off"});
}

TEST(HealthMonitor, NeitherAStallUnderOneAndAHalfSecondsNorALateStartIsReported) {
  HealthWorld w;
  w.loop.advance(10.0);  // created long before it starts
  w.monitor.start();
  w.loop.advance(1.0);
  w.loop.setMainThreadBlocked(true);
  // Blocked for 1.45 s, just under the 1.5 s threshold.
  w.loop.advance(1.45);
  w.loop.setMainThreadBlocked(false);
  w.loop.advance(3.0);
  // Neither the short stall nor the 10 s that passed before start() is reported.
  EXPECT_TRUE(w.linesStartingWith("main thread").empty());
}

// ---- input suspects

TEST(HealthMonitor, SuspectsAreWrittenAtStartAndThenOnlyWhenTheyChange) {
  HealthWorld w;
  w.desktop.input().createTap(InputEvent::maskBit(EventType::keyDown), [&](InputEvent&) {
    w.loop.spend(0.25);  // a slow callback of ours
    return true;
  });
  auto hammerspoon = w.desktop.launch({.bundleID = "org.hammerspoon.Hammerspoon", .name = "Hammerspoon"});
  w.input().foreignTaps.push_back(
      {.ownerPID = hammerspoon, .atHardwarePoint = false, .eventsOfInterest = 0x400});
  w.input().foreignTaps.push_back({.ownerPID = 7001, .listenOnly = true, .eventsOfInterest = 0x400 | 0x800});
  w.input().foreignTaps.push_back({.ownerPID = 7002, .eventsOfInterest = 0x2});  // mouse only
  // Process 7001 gets an executable path, which names its tap in the report; 7003 gets one but
  // owns no tap.
  w.desktop.processes().add(7001, {.executablePath = "/Applications/KeyCastr.app/Contents/MacOS/KeyCastr"});
  w.desktop.processes().add(
      7003, {.executablePath = "/System/Library/CoreServices/RemoteManagement/screensharingd"});
  w.monitor.start();
  w.loop.advance(1);
  w.input().press(platform::KeyCode::kW);  // a latency of its own is no change of suspects
  w.loop.advance(10);
  // One line written at start. The mouse-only tap and the tapless process are not listed, and the
  // latency is still 0 ms because the slow press came after the line.
  EXPECT_EQ(w.linesStartingWith("input suspects"),
            (std::vector<std::string>{
                "input suspects changed: taps [Hammerspoon (filter@session), KeyCastr (listen)], "
                "tools [Hammerspoon, KeyCastr], keyboards [Apple Internal Keyboard / Trackpad]; "
                "Velvix tap max latency 0ms"}));

  w.desktop.launch({.bundleID = "com.raycast.macos", .name = "Raycast"});
  // An attached keyboard with an empty name appears as "unnamed".
  w.input().attachedKeyboards.push_back("");
  // The new tool and keyboard change the suspects, so a second line follows. It now carries the
  // 250 ms the slow callback spent.
  w.loop.advance(5.5);
  auto lines = w.linesStartingWith("input suspects");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[1],
      "input suspects changed: taps [Hammerspoon (filter@session), KeyCastr (listen)], tools [Hammerspoon, "
      "KeyCastr, Raycast], keyboards [Apple Internal Keyboard / Trackpad, unnamed]; Velvix tap max latency "
      "250ms");
  w.input().registryFails = true;
  // When the device registry fails, the keyboard list is empty.
  EXPECT_EQ(w.monitor.keyboardDevices(), std::vector<std::string>{});
}

// ---- on a real thread

TEST(HealthMonitor, OnItsOwnThreadThePollRunsWhileTheMainLoopNeverTurns) {
  // Real threads run the poll, so it turns without the simulated loop ever being advanced.
  platform::ThreadBackgroundTimers threads;
  HealthWorld w;
  HealthMonitor monitor(w.collaborators(threads));
  monitor.start();
  w.input().setModifiers(kCommand);  // the poll speeds up from its own thread
  // eventually waits in real time, and the loop is never advanced.
  EXPECT_TRUE(test::eventually([&] { return !w.linesStartingWith("input suspects changed").empty(); }));
  // Command is released again before the world is destroyed.
  w.input().setModifiers(0);
}

}  // namespace
}  // namespace velvix
