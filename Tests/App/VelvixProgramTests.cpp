#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Platform/Linux/InstanceLock.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Support/SupportFolder.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Eventually.hpp"
#include "TestSupport/TempFolder.hpp"
#include "TestSupport/XScreen.hpp"

namespace velvix {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using test::XScreen;

// Another program on the display that takes the keyboard for a window of its own, as a browser
// does when it brings a window forward; it lets go when it goes.
class FocusTaker {
 public:
  explicit FocusTaker(const XScreen& screen) : connection_(xcb_connect(screen.name.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root->root, 1450, 850, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    // Once the window is viewable, the keyboard is asked for (the display refuses it before).
    test::eventually([&] {
      auto* attributes = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window_), nullptr);
      const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      return viewable;
    });
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }
  ~FocusTaker() { xcb_disconnect(connection_); }
  std::string window() const { return std::to_string(window_); }
  // Whether another client holds the display's keyboard (a grab of ours is refused).
  static bool keyboardHeldElsewhere(const XScreen& screen) {
    xcb_connection_t* c = xcb_connect(screen.name.c_str(), nullptr);
    bool held = false;
    if (!xcb_connection_has_error(c)) {
      xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      auto* reply = xcb_grab_keyboard_reply(
          c, xcb_grab_keyboard(c, 0, root->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
          nullptr);
      held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
      if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
      std::free(reply);
      xcb_flush(c);
    }
    xcb_disconnect(c);
    return held;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
};

// The titles of each chord's entries in the diagnostic log, chord by chord.
std::vector<std::vector<std::string>> chordSnapshots(const std::string& log) {
  std::vector<std::vector<std::string>> chords;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" chord snapshot (") != std::string::npos) {
      chords.emplace_back();
    } else if (!chords.empty() && line.starts_with("  [")) {
      const auto open = line.find(" '");
      chords.back().push_back(open == std::string::npos ? "" : line.substr(open + 2, line.size() - open - 3));
    }
  }
  return chords;
}

// The real program, started the way a user starts it, with a home folder of its own.
class VelvixProgram : public ::testing::Test {
 protected:
  std::unique_ptr<test::ChildProcess> start(std::map<std::string, std::string> environment = {}) {
    environment.emplace("VELVIX_HOME", home.path().string());
    environment.emplace("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<test::ChildProcess>(std::string(VELVIX_BINARY_DIR) + "/velvix",
                                                std::vector<std::string>{}, environment);
  }
  // Started under a shell's resource limit (`ulimit ...`), its standard error on its output.
  std::unique_ptr<test::ChildProcess> startLimited(const std::string& limit) {
    return std::make_unique<test::ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", limit + " && exec \"$0\" 2>&1",
                                 std::string(VELVIX_BINARY_DIR) + "/velvix"},
        std::map<std::string, std::string>{{"VELVIX_HOME", home.path().string()},
                                           {"QT_QPA_PLATFORM", "offscreen"}});
  }
  // What to add to the environment of a run that the system fails as `faults` say (see
  // Tests/Programs/SystemFaults.cpp).
  static std::map<std::string, std::string> failing(std::map<std::string, std::string> faults) {
    faults["LD_PRELOAD"] = std::string(VELVIX_BINARY_DIR) + "/libvelvix_test_system_faults.so";
    // Under AddressSanitizer the stand-in comes before its runtime, which is then told not to mind.
    const char* asan = std::getenv("ASAN_OPTIONS");
    faults["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    return faults;
  }
  // The same on `screen`, its window shown there; `environment` adds to the program's.
  std::unique_ptr<test::ChildProcess> startOn(const XScreen& screen,
                                              std::map<std::string, std::string> environment = {}) {
    environment.insert(
        {{"VELVIX_HOME", home.path().string()}, {"DISPLAY", screen.name}, {"QT_QPA_PLATFORM", "xcb"}});
    return std::make_unique<test::ChildProcess>(std::string(VELVIX_BINARY_DIR) + "/velvix",
                                                std::vector<std::string>{}, environment);
  }
  std::string healthLog() const { return readFile(SupportFolder::path(home.path()) / "health.log"); }
  std::string debugLog() const { return readFile(SupportFolder::path(home.path()) / "debug.log"); }
  // Launched, with the event tap up (its first state line written), `runs` times over.
  bool running(std::size_t runs = 1) {
    return test::eventually([&] { return count(healthLog(), " state: ") >= runs; });
  }
  std::map<int, bool> hotKeys() const {
    return sim::SimSymbolicHotKeys::readStateFile(
        (home.path() / ".velvix-simulated-desktop" / "symbolic-hotkeys").string());
  }

  // Writes the settings file before the first launch.
  void writeSettings(const std::string& json) const {
    const auto file = home.path() / "Library" / "Preferences" / "com.kolvi.velvix.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << json;
  }
  std::string settings() const {
    return readFile(home.path() / "Library" / "Preferences" / "com.kolvi.velvix.json");
  }

  test::TempFolder home;
};

// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) quit through the application's terminate path:
// Command-Tab given back, the "quit" line written, exit status 0, and the next launch finds a
// clean end of the run before. Signals sent while that quit is under way join it.
TEST_F(VelvixProgram, InterruptingOrTerminatingItQuitsCleanly) {
  const std::vector<std::vector<int>> rounds{
      {SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGTERM, SIGINT}, {SIGHUP}};
  for (std::size_t run = 0; run < rounds.size(); ++run) {
    auto velvix = start();
    ASSERT_TRUE(running(run + 1)) << healthLog();
    const auto whileRunning = hotKeys();
    for (int signal : rounds[run]) ::kill(velvix->pid(), signal);
    EXPECT_EQ(velvix->waitForExit(), 0) << rounds[run][0];
    EXPECT_FALSE(whileRunning.at(1));  // Velvix owned the chord
    EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));
    EXPECT_TRUE(healthLog().ends_with("Z quit\n")) << healthLog();
  }
  EXPECT_EQ(count(healthLog(), "Z launched\n"), rounds.size());
  EXPECT_EQ(healthLog().find("ended without quitting"), std::string::npos) << healthLog();
}

// A second copy on the same home folder asks the first to quit (it quits cleanly) and takes its
// place; a lock file left by a copy that is gone does not stand in the way.
TEST_F(VelvixProgram, ASecondCopyReplacesTheFirst) {
  const auto lockFile = SupportFolder::path(home.path()) / platform::InstanceLock::kFileName;
  std::filesystem::create_directories(lockFile.parent_path());
  std::ofstream(lockFile) << ::getpid() << "\n";  // stale: nobody holds it
  auto first = start();
  ASSERT_TRUE(running()) << healthLog();
  EXPECT_EQ(readFile(lockFile), std::to_string(first->pid()) + "\n");

  auto second = start();
  EXPECT_EQ(first->waitForExit(), 0);
  ASSERT_TRUE(running(2)) << healthLog();
  EXPECT_TRUE(second->isRunning());
  EXPECT_EQ(readFile(lockFile), std::to_string(second->pid()) + "\n");
  EXPECT_NE(healthLog().find("another copy is running (pid " + std::to_string(first->pid()) + ")"),
            std::string::npos);
  EXPECT_FALSE(hotKeys().at(1));  // the second copy owns the chord now

  ::kill(second->pid(), SIGTERM);
  EXPECT_EQ(second->waitForExit(), 0);
  EXPECT_TRUE(hotKeys().at(1));
}

// An older copy that holds the lock and ignores SIGTERM keeps the launch waiting; a SIGTERM in
// that wait is final: the launch goes no further (Command-Tab never taken, no state line), the
// process exits 0 and "quit" is the last line of its run.
TEST_F(VelvixProgram, AQuitWhileWaitingForAnOlderCopyIsFinal) {
  const auto lockFile = SupportFolder::path(home.path()) / platform::InstanceLock::kFileName;
  std::filesystem::create_directories(lockFile.parent_path());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t stubborn = ::fork();
  if (stubborn == 0) {
    ::signal(SIGTERM, SIG_IGN);
    platform::InstanceLock lock(lockFile);
    const char byte = lock.tryAcquire() ? 'y' : 'n';
    [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 'y');

  auto velvix = start();
  const bool waiting =
      test::eventually([&] { return healthLog().find("another copy is running") != std::string::npos; });
  ::kill(velvix->pid(), SIGTERM);
  const auto status = velvix->waitForExit();
  ::kill(stubborn, SIGKILL);
  ::waitpid(stubborn, nullptr, 0);
  ASSERT_TRUE(waiting) << healthLog();
  EXPECT_EQ(status, 0);
  const auto keys = hotKeys();  // a key never switched is on
  EXPECT_TRUE((!keys.contains(1) || keys.at(1)) && (!keys.contains(2) || keys.at(2)));
  EXPECT_TRUE(healthLog().ends_with("Z quit\n")) << healthLog();
  EXPECT_EQ(healthLog().find(" state: "), std::string::npos) << healthLog();
}

// Copies started together, or each while the one before launches: only the first lock holder is
// asked to quit, the copies that lose the lock to another one quit themselves, and exactly one
// remains, holding the lock and alone owning the chord. Every copy that goes quits cleanly.
TEST_F(VelvixProgram, OfCopiesStartedTogetherExactlyOneRemains) {
  const auto lockFile = SupportFolder::path(home.path()) / platform::InstanceLock::kFileName;
  for (bool together : {true, false}) {
    std::vector<std::unique_ptr<test::ChildProcess>> copies;
    const std::size_t launchedBefore = count(healthLog(), "Z launched\n");
    for (std::size_t i = 0; i < 4; ++i) {
      if (!together) {  // each one while the one before launches
        ASSERT_TRUE(
            test::eventually([&] { return count(healthLog(), "Z launched\n") >= launchedBefore + i; }));
      }
      copies.push_back(start());
    }
    test::ChildProcess* survivor = nullptr;
    const bool one = test::eventually(
        [&] {
          std::vector<test::ChildProcess*> alive;
          for (auto& copy : copies)
            if (!copy->waitForExit(std::chrono::milliseconds(0))) alive.push_back(copy.get());
          survivor = alive.size() == 1 ? alive.front() : nullptr;
          return survivor && readFile(lockFile) == std::to_string(survivor->pid()) + "\n" && !hotKeys().at(1);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(one) << together << "\n" << healthLog();
    for (auto& copy : copies) {
      if (copy.get() != survivor) {
        EXPECT_EQ(copy->waitForExit(), 0);
      }
    }
    ::kill(survivor->pid(), SIGTERM);
    EXPECT_EQ(survivor->waitForExit(), 0);
    EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));
  }
  EXPECT_EQ(healthLog().find("running beside it"), std::string::npos) << healthLog();
}

// A copy started beside an older one that does not answer (stopped here) leaves the system's chord
// as the older copy set it while it waits, then runs beside it. Each run keeps its own clean-exit
// marker: no crash is reported about the copy that is alive, the newer copy's clean exit erases
// only its own, and the older copy's real end without quitting is reported at the next launch.
TEST_F(VelvixProgram, ACopyBesideAHungOneReportsOnlyTheCrashThatHappened) {
  auto older = start();
  ASSERT_TRUE(running()) << healthLog();
  ::kill(older->pid(), SIGSTOP);
  auto newer = start();
  ASSERT_TRUE(test::eventually([&] { return count(healthLog(), "another copy is running") == 1; }));
  EXPECT_FALSE(hotKeys().at(1));
  ASSERT_TRUE(test::eventually([&] { return count(healthLog(), "running beside it") == 1; }) && running(2))
      << healthLog();
  ::kill(newer->pid(), SIGTERM);
  EXPECT_EQ(newer->waitForExit(), 0);
  EXPECT_EQ(count(healthLog(), "ended without quitting"), 0u) << healthLog();

  ::kill(older->pid(), SIGKILL);
  older->waitForExit();
  auto third = start();
  ASSERT_TRUE(running(3)) << healthLog();
  ::kill(third->pid(), SIGTERM);
  EXPECT_EQ(third->waitForExit(), 0);
  EXPECT_EQ(count(healthLog(), "ended without quitting"), 1u) << healthLog();
}

// A copy that had to start beside a hung one (stopped here) takes the lock as soon as that one is
// gone, whether it is killed or runs again and quits as it was asked. A copy started while the
// hung one still holds the lock asks the one beside it to quit as well, and a copy started later
// finds the one that runs and takes its place: one copy alone runs and owns the chord in the end.
TEST_F(VelvixProgram, ACopyBesideAHungOneTakesTheLockOnceItIsGoneAndNoLaterCopyRunsBesideAnother) {
  const auto lockFile = SupportFolder::path(home.path()) / platform::InstanceLock::kFileName;
  auto holds = [&](const test::ChildProcess& copy) {
    return test::eventually([&] { return readFile(lockFile) == std::to_string(copy.pid()) + "\n"; });
  };
  auto besides = [&](std::size_t n) {
    return test::eventually([&] { return count(healthLog(), "; running beside it") == n; });
  };
  // The hung copy is killed.
  auto hung = start();
  ASSERT_TRUE(running(1)) << healthLog();
  ::kill(hung->pid(), SIGSTOP);
  auto beside = start();
  ASSERT_TRUE(besides(1)) << healthLog();
  auto third = start();  // asks the hung copy and the one beside it
  EXPECT_EQ(beside->waitForExit(), 0);
  ASSERT_TRUE(besides(2)) << healthLog();
  ::kill(hung->pid(), SIGKILL);
  hung->waitForExit();
  ASSERT_TRUE(holds(*third)) << healthLog();
  EXPECT_EQ(count(healthLog(), "has gone; this copy holds it now"), 1u);
  auto fourth = start();
  EXPECT_EQ(third->waitForExit(), 0);
  ASSERT_TRUE(holds(*fourth)) << healthLog();
  EXPECT_TRUE(test::eventually([&] { return !hotKeys().at(1); }));
  ::kill(fourth->pid(), SIGTERM);
  EXPECT_EQ(fourth->waitForExit(), 0);
  EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));

  // The hung copy runs again: it quits as the copy beside it asked, which then holds the lock.
  hung = start();
  ASSERT_TRUE(holds(*hung) && running(5)) << healthLog();
  ::kill(hung->pid(), SIGSTOP);
  beside = start();
  ASSERT_TRUE(besides(3) && running(6)) << healthLog();
  ::kill(hung->pid(), SIGCONT);
  EXPECT_EQ(hung->waitForExit(), 0);
  ASSERT_TRUE(holds(*beside)) << healthLog();
  EXPECT_TRUE(beside->isRunning());
  ::kill(beside->pid(), SIGTERM);
  EXPECT_EQ(beside->waitForExit(), 0);
  EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));
  EXPECT_EQ(healthLog().find("can reach the native switcher"), std::string::npos) << healthLog();
}

// Logs that would block (FIFOs nobody reads, as on a home folder whose network went away) are
// refused: the program runs without them, and its quit ends cleanly and in time.
TEST_F(VelvixProgram, ALogThatWouldBlockNeverHoldsTheQuit) {
  writeSettings(R"({"debugLogging": true})");
  const auto folder = SupportFolder::path(home.path());
  std::filesystem::create_directories(folder);
  for (const char* name : {"health.log", "debug.log"}) ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
  auto velvix = start();
  ASSERT_TRUE(test::eventually([&] { return !hotKeys().at(1); }));
  ::kill(velvix->pid(), SIGTERM);
  EXPECT_EQ(velvix->waitForExit(), 0);
  EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));
}

// A disk that stops answering (its writes never return) holds a quit no longer than the quit's wait
// for its writes: a quit by signal while the logs hang, and one by Control-Q while the settings
// file hangs, each end with status 0 and Command-Tab handed back, and the lost settings are said.
TEST_F(VelvixProgram, AQuitOnAHungDiskEndsInTimeWithCommandTabHandedBack) {
  auto logsHung = start(failing({{"VELVIX_TEST_HUNG_FILES", "health.log:debug.log"}}));
  ASSERT_TRUE(test::eventually([&] { return !hotKeys().at(1); }));
  ::kill(logsHung->pid(), SIGTERM);
  EXPECT_EQ(logsHung->waitForExit(), 0);
  EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));

  const XScreen screen;
  ASSERT_FALSE(screen.name.empty());
  // A first launch (no settings yet) records that it offered to open at login: that write hangs.
  std::filesystem::remove(home.path() / "Library" / "Preferences" / "com.kolvi.velvix.json");
  auto environment = failing({{"VELVIX_TEST_HUNG_FILES", "Preferences/.com.kolvi.velvix.json"}});
  environment.insert({{"DISPLAY", screen.name}, {"QT_QPA_PLATFORM", "xcb"}});
  auto settingsHung = start(environment);
  const std::size_t quitsBefore = count(healthLog(), "Z quit\n");
  ASSERT_TRUE(running(1)) << healthLog();
  ASSERT_TRUE(screen.xdotool({"mousemove", "700", "500"}));
  std::optional<int> status;
  ASSERT_TRUE(test::eventually(
      [&] {
        status = settingsHung->waitForExit(std::chrono::milliseconds(0));
        if (!status && count(healthLog(), "Z quit\n") == quitsBefore) screen.xdotool({"key", "ctrl+q"});
        return status.has_value();
      },
      std::chrono::seconds(20)))
      << healthLog();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));
  EXPECT_NE(
      healthLog().find("com.kolvi.velvix.json did not take the last changes before the quit's deadline"),
      std::string::npos)
      << healthLog();
}

// A launch that cannot finish says why on standard error and in the health log, ends with a failure
// status, and leaves the system's Command-Tab on: too few files allowed (ulimit -n 12), too little
// address space for the threads' stacks (ulimit -v), and a system that refuses threads (as past
// ulimit -u, which does not bind the tests' user when that is root). A launch that got all it
// asked for runs, and quits cleanly.
TEST_F(VelvixProgram, ALaunchThatCannotFinishSaysWhyAndLeavesCommandTabOn) {
  auto limited = startLimited("ulimit -n 12");
  const std::string said = limited->read(4096, std::chrono::seconds(10));
  EXPECT_EQ(limited->waitForExit(), 1);
  EXPECT_NE(
      said.find("velvix: cannot start: this process may have at most 12 files open (ulimit -n), and Velvix "
                "needs 256; quitting"),
      std::string::npos)
      << said;
  EXPECT_TRUE(
      healthLog().ends_with("Z launch failed: this process may have at most 12 files open (ulimit -n), "
                            "and Velvix needs 256; quitting\n"))
      << healthLog();

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory alone takes more address space
  // Address space for a few thread stacks only (ulimit -v): the threads are refused.
  for (int run = 0; run < 3; ++run) {
    const std::size_t failures =
        count(healthLog(), "Z launch failed: the system let this program start only ");
    auto starved = startLimited("ulimit -v 200000");
    EXPECT_EQ(starved->waitForExit(), 1);
    EXPECT_EQ(count(healthLog(), "Z launch failed: the system let this program start only "), failures + 1)
        << healthLog();
    EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2));
  }
#endif

  std::size_t failed = 0, ran = 0;
  for (int allowed = 0; allowed <= 40; allowed += 8) {
    const std::size_t states = count(healthLog(), " state: ");
    const std::size_t failures = count(healthLog(), "Z launch failed: ");
    auto velvix = start(failing({{"VELVIX_TEST_THREADS_ALLOWED", std::to_string(allowed)}}));
    std::optional<int> status;
    ASSERT_TRUE(test::eventually([&] {
      status = velvix->waitForExit(std::chrono::milliseconds(0));
      return status || count(healthLog(), " state: ") > states;
    })) << allowed
        << "\n"
        << healthLog();
    if (!status) {
      ++ran;
      ::kill(velvix->pid(), SIGTERM);
      EXPECT_EQ(velvix->waitForExit(), 0) << allowed;
    } else {
      ++failed;
      EXPECT_EQ(status, 1) << allowed;
      EXPECT_EQ(count(healthLog(), "Z launch failed: "), failures + 1) << healthLog();
    }
    EXPECT_TRUE(hotKeys().at(1) && hotKeys().at(2)) << allowed;
  }
  EXPECT_GT(failed, 0u);
  EXPECT_GT(ran, 0u);
}

// The session ends (SIGTERM) while the user's own quit asks about the microphone mute: the signal
// answers the question as a quit by the system does, lifting the mute, and the process ends
// cleanly instead of waiting for a person.
TEST_F(VelvixProgram, ASignalDuringTheMuteQuestionUnmutesAndQuits) {
  const XScreen screen;
  ASSERT_FALSE(screen.name.empty());
  auto xdotool = [&](const std::vector<std::string>& arguments) { return screen.xdotool(arguments); };
  writeSettings(R"({"debugLogging": true})");
  auto started = startOn(screen);
  test::ChildProcess& velvix = *started;
  ASSERT_TRUE(running()) << healthLog();
  ASSERT_TRUE(xdotool({"mousemove", "700", "500"}));
  ASSERT_TRUE(xdotool({"key", "F5"}));  // the microphone key: Velvix mutes
  ASSERT_TRUE(test::eventually([&] {
    return settings().find(R"("micMuteHeldByVelvix": true)") != std::string::npos;
  })) << settings();
  ASSERT_TRUE(test::eventually([&] {
    return debugLog().find("quit: asking whether to unmute") != std::string::npos ||
           (xdotool({"key", "ctrl+q"}) && false);
  })) << debugLog();
  ::kill(velvix.pid(), SIGTERM);
  EXPECT_EQ(velvix.waitForExit(), 0);
  EXPECT_TRUE(healthLog().ends_with("Z quit\n")) << healthLog();
  EXPECT_NE(settings().find(R"("micMuteHeldByVelvix": false)"), std::string::npos) << settings();
}

// Keys typed on the real display take the simulated system's one road: a question takes Return
// only as the key window of the frontmost application (typed into the Terminal, it is the shell's),
// and while a chord is open Velvix's menu answers none of its keys, even with one of its own
// windows in front: Q does not quit it, and W closes the chosen entry, not the settings window.
TEST_F(VelvixProgram, KeysGoWhereThePersonAimsThem) {
  const XScreen screen;
  ASSERT_FALSE(screen.name.empty());
  // Set up once, the shell question not yet answered; a Terminal and a TextEdit side by side.
  writeSettings(R"({"debugLogging": true, "hasCompletedOnboarding": true})");
  const auto desk = home.path() / "desk.json";
  std::ofstream(desk) << R"({"displays": [{"frame": [0, 0, 1440, 900], "scale": 2}],
    "apps": [{"bundleID": "com.apple.Terminal", "name": "Terminal", "automation": "granted",
              "windows": [{"title": "zsh", "frame": [40, 480, 600, 340], "tabs": [{"title": "zsh", "url": "/dev/ttys001"}]}]},
             {"bundleID": "com.apple.TextEdit", "name": "TextEdit",
              "windows": [{"title": "Letter.rtf", "frame": [800, 480, 600, 340]}]}],
    "frontmost": "com.apple.TextEdit"})";
  auto velvix = startOn(screen, {{"VELVIX_SAMPLE_DESKTOP", desk.string()}});
  ASSERT_TRUE(running()) << healthLog();
  ASSERT_TRUE(test::eventually([&] {
    return debugLog().find("shell integration: asking") != std::string::npos;
  })) << debugLog();
  // The question waits over the screen; the person clicks into the Terminal and types a line.
  ASSERT_TRUE(screen.xdotool({"mousemove", "300", "700", "click", "1"}));
  ASSERT_TRUE(screen.xdotool({"type", "ls"}));
  ASSERT_TRUE(screen.xdotool({"key", "Return"}));
  // A click on the question makes it key: Escape answers it ("Not Now"), and the Return before
  // did not ("Add to ~/.zshrc").
  ASSERT_TRUE(screen.xdotool({"mousemove", "720", "250", "click", "1"}));
  ASSERT_TRUE(screen.xdotool({"key", "Escape"}));
  ASSERT_TRUE(test::eventually([&] {
    const std::string now = settings();
    return now.find(R"("terminalShellIntegrationAsked": true)") != std::string::npos &&
           now.find(R"("terminalShellIntegrationAllowed": false)") != std::string::npos;
  })) << settings();
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".zshrc"));

  // F3 puts the settings window in front; a chord over it takes Q and W as its own.
  ASSERT_TRUE(screen.xdotool({"key", "F3"}));
  ASSERT_TRUE(screen.xdotool({"keydown", "ctrl", "key", "Tab", "sleep", "0.3", "key", "q", "key", "w"}));
  ASSERT_TRUE(test::eventually([&] { return debugLog().find("\u00D7 clicked: ") != std::string::npos; }))
      << debugLog();
  ASSERT_TRUE(screen.xdotool({"keyup", "ctrl"}));
  const auto chords = chordSnapshots(debugLog());
  ASSERT_EQ(chords.size(), 1u);
  ASSERT_FALSE(chords.front().empty());
  EXPECT_EQ(chords.front().front(), "Velvix Settings");  // its window was in front
  EXPECT_TRUE(velvix->isRunning());
  EXPECT_EQ(healthLog().find(" quit\n"), std::string::npos) << healthLog();
  ::kill(velvix->pid(), SIGTERM);
  EXPECT_EQ(velvix->waitForExit(), 0);
}

// The window gets the display's keyboard when it opens, also as a second copy that takes over
// from the first (its F3 works at once, the pointer elsewhere); and a chord's end is never lost to
// another program that takes the keyboard while it is open: the chord's keys still come to the
// window, and releasing Control ends it.
TEST_F(VelvixProgram, TheKeyboardIsTheWindowsAndAChordEndsWhateverTakesIt) {
  const XScreen screen;
  ASSERT_FALSE(screen.name.empty());
  writeSettings(
      R"({"debugLogging": true, "hasCompletedOnboarding": true, "terminalShellIntegrationAsked": true})");
  // Windows that come forward at once when chosen.
  const auto desk = home.path() / "desk.json";
  std::ofstream(desk) << R"({"displays": [{"frame": [0, 0, 1440, 900], "scale": 2}],
    "apps": [{"bundleID": "com.apple.mail", "name": "Mail", "windows": [{"title": "Inbox", "frame": [60, 80, 600, 400]}]},
             {"bundleID": "com.example.notes", "name": "Notes", "windows": [{"title": "Groceries", "frame": [700, 80, 600, 400]}]},
             {"bundleID": "com.apple.TextEdit", "name": "TextEdit", "windows": [{"title": "Letter.rtf", "frame": [380, 420, 600, 400]}]}],
    "frontmost": "com.apple.TextEdit"})";
  const std::map<std::string, std::string> withDesk{{"VELVIX_SAMPLE_DESKTOP", desk.string()}};
  auto first = startOn(screen, withDesk);
  ASSERT_TRUE(running()) << healthLog();
  auto second = startOn(screen, withDesk);
  EXPECT_EQ(first->waitForExit(), 0);
  ASSERT_TRUE(running(2)) << healthLog();
  const std::string window = screen.windowNamed("Simulated desktop");
  ASSERT_TRUE(test::eventually([&] { return screen.focus() == window; })) << screen.focus() << " " << window;
  ASSERT_TRUE(screen.xdotool({"mousemove", "1550", "950"}));  // off the window
  ASSERT_TRUE(screen.xdotool({"key", "F3"}));
  ASSERT_TRUE(screen.xdotool({"keydown", "ctrl", "key", "Tab", "keyup", "ctrl"}));
  ASSERT_TRUE(test::eventually([&] { return chordSnapshots(debugLog()).size() == 1; })) << debugLog();
  EXPECT_EQ(chordSnapshots(debugLog()).front().front(), "Velvix Settings");

  // Mid-chord another program takes the keyboard: the second Tab and the release still come.
  ASSERT_TRUE(screen.xdotool({"keydown", "ctrl", "key", "Tab"}));
  ASSERT_TRUE(test::eventually([&] { return chordSnapshots(debugLog()).size() == 2; })) << debugLog();
  // The chord's program holds the keyboard from its trigger key on (the log line comes a moment
  // before the hold on a loaded machine).
  ASSERT_TRUE(test::eventually([&] { return FocusTaker::keyboardHeldElsewhere(screen); }));
  {
    const FocusTaker other(screen);
    ASSERT_TRUE(test::eventually([&] { return screen.focus() == other.window(); }));
    ASSERT_TRUE(screen.xdotool({"key", "Tab", "keyup", "ctrl"}));
    // Ended: the next chord opens anew, the entry chosen in front.
    ASSERT_TRUE(screen.xdotool({"mousemove", "700", "450"}));
  }
  ASSERT_TRUE(screen.xdotool({"keydown", "ctrl", "key", "Tab", "keyup", "ctrl"}));
  ASSERT_TRUE(test::eventually([&] { return chordSnapshots(debugLog()).size() == 3; })) << debugLog();
  const auto chords = chordSnapshots(debugLog());
  ASSERT_GE(chords[1].size(), 3u);
  EXPECT_EQ(chords[2].front(), chords[1][2]) << debugLog();
  ::kill(second->pid(), SIGTERM);
  EXPECT_EQ(second->waitForExit(), 0);
}

}  // namespace
}  // namespace velvix
