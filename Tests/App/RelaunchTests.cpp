#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "Platform/Linux/ProgramRelauncher.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Support/PermissionsService.hpp"
#include "Support/SupportFolder.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Eventually.hpp"
#include "TestSupport/TempFolder.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

std::vector<std::vector<std::string>> records(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cut(line);
    for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

const std::string kProgram = std::string(VELVIX_BINARY_DIR) + "/velvix_test_relaunch";

// "Restart Velvix" starts the program again for real, with the same arguments and environment,
// once the old run has quit cleanly and given Command-Tab back; in the same process, so that it
// stays what it was to whoever started it.
TEST(Relaunch, RestartStartsTheProgramAgainAsItWasStartedOnceTheOldOneHasQuit) {
  test::TempFolder home;
  const auto record = home.path() / "runs";
  test::ChildProcess first(kProgram, {record.string(), "--an option", "it's $HOME"},
                           {{"VELVIX_HOME", home.path().string()}, {"VELVIX_RELAUNCH_MARK", "kept"}});
  EXPECT_EQ(first.waitForExit(), 0);
  const auto runs = records(record);
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].size(), 4u);
  ASSERT_EQ(runs[1].size(), 5u);
  EXPECT_EQ(runs[0][0], std::to_string(first.pid()));
  EXPECT_EQ(runs[0][3], "00");  // the first run owned Command-Tab
  EXPECT_EQ(runs[1][0], runs[0][0]);
  EXPECT_EQ(runs[1][1], "--an option|it's $HOME");
  EXPECT_EQ(runs[1][1], runs[0][1]);
  EXPECT_EQ(runs[1][2], "kept");
  EXPECT_EQ(runs[1][3], "11");    // given back before the new run started
  EXPECT_EQ(runs[1][4], "quit");  // the first run had quit cleanly
}

// A restart that cannot happen (the program's file is gone) leaves the run going and says why; a
// quit from outside while a restart waits for the run's end makes that quit final.
TEST(Relaunch, ARestartThatCannotHappenKeepsTheRunAndAQuitSignalCallsItOff) {
  platform::ProgramRelauncher gone("/nonexistent/velvix", {"velvix"}, {}, ::getpid());
  test::TestWorld world;
  world.options.launcher = &gone;
  int quits = 0;
  PermissionsService& permissions = world.permissions();
  world.desktop.application().onTerminate = [&] { ++quits; };
  testing::internal::CaptureStderr();
  permissions.relaunchApp();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(permissions.isRelaunching());
  EXPECT_NE(said.find("Relaunch failed: cannot start /nonexistent/velvix again"), std::string::npos) << said;

  platform::ProgramRelauncher relauncher("/bin/true", {"true"}, {}, ::getpid());
  ASSERT_EQ(relauncher.restartInPlaceOnceQuit(), std::nullopt);
  EXPECT_TRUE(relauncher.isRestartArranged());
  relauncher.cancelRestart();                               // Ctrl-C during the restart's quit
  EXPECT_EQ(relauncher.restartIfArranged(), std::nullopt);  // returns: this process goes on to its end
}

// Whether a process still runs (one that ended and waits to be reaped does not).
bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

// Started from a real interactive shell in a terminal, the restarted program is still that
// terminal's job: the shell waits for it instead of offering its prompt, Ctrl-C ends it, and so
// does closing the terminal.
TEST(Relaunch, RestartedFromATerminalItStaysTheTerminalsJob) {
  test::TempFolder home;
  auto tmux = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-S", (home.path() / "tmux.socket").string()});
    test::ChildProcess child("/usr/bin/tmux", arguments);
    std::string output = child.read(1 << 16);
    child.waitForExit();
    return output;
  };
  const std::shared_ptr<void> server(nullptr, [&](void*) { tmux({"kill-server"}); });
  auto foreground = [&] { return tmux({"display-message", "-p", "-t", "run", "#{pane_current_command}"}); };

  for (const std::string ending : {"C-c", "closed"}) {
    const auto record = home.path() / ("runs-" + ending);
    // Whatever the test finds, no run it started outlives it.
    const std::shared_ptr<void> reap(nullptr, [&](void*) {
      for (const auto& row : records(record))
        if (const pid_t left = std::stoi(row[0]); runs(left)) ::kill(left, SIGKILL);
    });
    tmux({"-f", "/dev/null", "new-session", "-d", "-s", "run", "env", "-i", "HOME=" + home.path().string(),
          "PATH=/usr/bin:/bin", "TERM=screen", "zsh", "-f", "-i"});
    tmux({"send-keys", "-t", "run", "-l",
          "PROMPT='ready> '; VELVIX_HOME=" + home.path().string() +
              " QT_QPA_PLATFORM=offscreen VELVIX_RELAUNCH_WAIT=1 " + kProgram + " " + record.string()});
    tmux({"send-keys", "-t", "run", "Enter"});
    ASSERT_TRUE(test::eventually([&] { return records(record).size() == 2; })) << ending;
    const auto rows = records(record);
    const pid_t pid = std::stoi(rows[0][0]);
    EXPECT_EQ(rows[1][0], rows[0][0]) << ending;
    EXPECT_EQ(rows[1].back(), "quit") << ending;
    ASSERT_TRUE(test::eventually([&] {
      return tmux({"capture-pane", "-p", "-t", "run"}).find("restarted") != std::string::npos;
    }));
    // The shell still waits for its job: the restarted program is in the terminal's foreground.
    EXPECT_EQ(foreground().substr(0, 6), "velvix") << ending;
    EXPECT_TRUE(runs(pid));
    if (ending == "C-c") {
      tmux({"send-keys", "-t", "run", "C-c"});
      EXPECT_TRUE(test::eventually([&] { return !runs(pid); })) << ending;
      EXPECT_TRUE(test::eventually([&] { return foreground() == "zsh\n"; })) << foreground();
      tmux({"kill-session", "-t", "run"});
    } else {
      tmux({"kill-session", "-t", "run"});
      EXPECT_TRUE(test::eventually([&] { return !runs(pid); })) << ending;
    }
  }
}

}  // namespace
}  // namespace velvix
