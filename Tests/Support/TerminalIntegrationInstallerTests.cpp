#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "Support/TerminalIntegrationInstaller.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Eventually.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/UserFiles.hpp"
#include "TestSupport/XScreen.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"

namespace velvix {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

const std::string kBlock = std::string(TerminalIntegrationInstaller::kOpeningFence) + "\n" +
                           TerminalIntegrationInstaller::kSourceLine + "\n" +
                           TerminalIntegrationInstaller::kClosingFence + "\n";

// Runs a shell command line with the path as $1; its output (standard output and error together).
std::string shell(const std::string& command, const fs::path& path) {
  test::ChildProcess child("/bin/sh", {"-c", command + " 2>&1; echo \"exit=$?\"", "sh", path.string()});
  std::string output = child.read(1 << 20);
  child.waitForExit();
  return output;
}

// A real interactive zsh in a terminal (tmux), started as a person's terminal starts it, with only
// the environment given: it reads its start-up files from `home`.
class RealZsh {
 public:
  RealZsh(const fs::path& home, std::vector<std::string> environment) : socket_(home / "tmux.socket") {
    std::vector<std::string> start = {"-f",
                                      "/dev/null",
                                      "new-session",
                                      "-d",
                                      "-x",
                                      "120",
                                      "-y",
                                      "20",
                                      "env",
                                      "-i",
                                      "HOME=" + home.string(),
                                      "PATH=/usr/bin:/bin",
                                      "TERM=screen"};
    start.insert(start.end(), environment.begin(), environment.end());
    start.insert(start.end(), {"zsh", "-i"});
    tmux(start);
  }
  ~RealZsh() { tmux({"kill-server"}); }
  std::string tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-S", socket_.string()});
    test::ChildProcess child("/usr/bin/tmux", arguments);
    std::string output = child.read(1 << 16);
    child.waitForExit();
    return output;
  }
  void type(const std::string& text) const { tmux({"send-keys", "-l", text}); }
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments{"send-keys"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    tmux(arguments);
  }
  // The screen's lines, trailing blanks and empty lines left out.
  std::vector<std::string> lines() const {
    std::vector<std::string> shown;
    std::istringstream screen(tmux({"capture-pane", "-p"}));
    for (std::string line; std::getline(screen, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) shown.push_back(line);
    }
    return shown;
  }
  // Whether the screen's last line comes to be `line`.
  bool shows(const std::string& line) const {
    return test::eventually([&] {
      const auto shown = lines();
      return !shown.empty() && shown.back() == line;
    });
  }

 private:
  fs::path socket_;
};

class TerminalIntegrationInstallerTest : public ::testing::Test {
 protected:
  TerminalIntegrationInstallerTest() {
    world.defaults.set("debugLogging", true);
    world.preferences().terminalShellIntegrationAllowed.set(true);
  }
  fs::path zshrc() const { return world.home.path() / ".zshrc"; }

  test::TestWorld world;
  TerminalIntegrationInstaller& installer = world.terminalIntegration();
};

TEST_F(TerminalIntegrationInstallerTest, TheBlockIsAddedOnceAndRemovedWithNothingElseChanged) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no ~/.zshrc at all
    std::string installed;
    std::optional<std::string> afterUninstall;
  };
  const std::string marker = TerminalIntegrationInstaller::kOpeningFence;
  const std::vector<Case> cases = {
      // One that Velvix created goes away with its block; the user's own empty one stays.
      {"missing", std::nullopt, kBlock, std::nullopt},
      {"empty", "", kBlock, ""},
      {"ends with a line feed", "export A=1\n", "export A=1\n\n" + kBlock, "export A=1\n"},
      {"no final line feed", "export A=1", "export A=1\n\n" + kBlock, "export A=1"},
      {"CRLF line ends", "export A=1\r\nalias l=ls\r\n", "export A=1\r\nalias l=ls\r\n\n" + kBlock,
       "export A=1\r\nalias l=ls\r\n"},
      // Copies of the marker that are not whole lines are the user's text.
      {"commented and quoted markers", "# " + marker + "\necho '" + marker + "'\n",
       "# " + marker + "\necho '" + marker + "'\n\n" + kBlock, "# " + marker + "\necho '" + marker + "'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(zshrc());
    if (c.before) writeFile(zshrc(), *c.before);
    installer.install();
    installer.install();
    EXPECT_EQ(readFile(zshrc()), c.installed);
    EXPECT_TRUE(installer.fenceIsInstalled());
    EXPECT_TRUE(fs::exists(installer.scriptPath()));
    installer.uninstall();
    EXPECT_EQ(readFile(zshrc()), c.afterUninstall);
    EXPECT_EQ(fs::exists(zshrc()), c.afterUninstall.has_value());
    EXPECT_FALSE(fs::exists(installer.scriptPath()));
  }

  // Once a line follows the block, the line feed before it ends a line of the user's and stays.
  writeFile(zshrc(), "export A=1");
  installer.install();
  writeFile(zshrc(), *readFile(zshrc()) + "export B=2\n");
  installer.uninstall();
  EXPECT_EQ(readFile(zshrc()), "export A=1\nexport B=2\n");
  // A file that ends with its own line feed at the next install keeps it at removal.
  writeFile(zshrc(), "export A=1");
  installer.install();
  writeFile(zshrc(), "export A=1\n");
  installer.install();
  installer.uninstall();
  EXPECT_EQ(readFile(zshrc()), "export A=1\n");
}

TEST_F(TerminalIntegrationInstallerTest, EveryCopyOfTheBlockIsFoundAndAnIndentedOneStaysWhereItIs) {
  const std::string opening = TerminalIntegrationInstaller::kOpeningFence;
  const std::string closing = TerminalIntegrationInstaller::kClosingFence;
  const std::string mine = "export A=1\n";
  const std::string alsoMine = "alias l='ls -l'\n";
  // Twice over: an install keeps the first copy only, a removal takes both.
  writeFile(zshrc(), mine + "\n" + kBlock + alsoMine + "\n" + kBlock);
  installer.install();
  EXPECT_EQ(readFile(zshrc()), mine + "\n" + kBlock + alsoMine);
  writeFile(zshrc(), mine + "\n" + kBlock + alsoMine + "\n" + kBlock);
  installer.uninstall();
  EXPECT_EQ(readFile(zshrc()), mine + alsoMine);

  // Wrapped in a condition of the user's and indented: updated where it stands, no second block.
  auto wrapped = [&](const std::string& inside) {
    return "if [[ $TERM != dumb ]]; then\n  " + opening + "\n" + inside + "  " + closing + "\nfi\n" +
           alsoMine;
  };
  writeFile(zshrc(), wrapped("  source ~/old/velvix.zsh\n"));
  installer.install();
  installer.install();
  EXPECT_EQ(readFile(zshrc()), wrapped("  " + std::string(TerminalIntegrationInstaller::kSourceLine) + "\n"));
  installer.uninstall();
  EXPECT_EQ(readFile(zshrc()), "if [[ $TERM != dumb ]]; then\nfi\n" + alsoMine);
  EXPECT_EQ(shell("zsh -n \"$1\"", zshrc()), "exit=0\n");
}

TEST_F(TerminalIntegrationInstallerTest, AZshrcItCannotUseIsLeftUntouchedAndLogged) {
  const std::string marker = TerminalIntegrationInstaller::kOpeningFence;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"Latin-1 bytes", "export NAME=Jos\xE9\n"},
      {"closing marker deleted", "export A=1\n\n" + marker + "\nsource x\n"},
      {"opening marker deleted",
       "export A=1\n\nsource x\n" + std::string(TerminalIntegrationInstaller::kClosingFence) + "\n"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeFile(zshrc(), bytes);
    const auto inode = test::inodeOf(zshrc());
    installer.install();
    EXPECT_FALSE(installer.fenceIsInstalled());
    installer.uninstall();
    EXPECT_EQ(readFile(zshrc()), bytes);
    EXPECT_EQ(test::inodeOf(zshrc()), inode);
    EXPECT_FALSE(fs::exists(installer.scriptPath()));  // the script goes all the same
    const auto lines = world.debugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("shell integration: ")) << lines.back();
    EXPECT_NE(lines.back().find("leaving"), std::string::npos) << lines.back();
  }
  // A folder where ~/.zshrc should be stays a folder.
  fs::remove(zshrc());
  fs::create_directories(zshrc() / "inside");
  installer.install();
  EXPECT_TRUE(fs::is_directory(zshrc() / "inside"));

  // A FIFO is never opened, whatever the settings; one the user made read-only is not replaced,
  // and the Terminal pane's note says why.
  fs::remove_all(zshrc());
  {
    test::TrappedFifo fifo(zshrc());
    world.preferences().terminalShellIntegrationAllowed.set(false);
    installer.reconcileAtLaunch();
    world.preferences().terminalShellIntegrationAllowed.set(true);
    world.loop.runUntilIdle();
    EXPECT_FALSE(fifo.wasOpenedBlocking());
    EXPECT_TRUE(fifo.isStillAFifo());
    EXPECT_NE(world.debugLines().back().find("is a FIFO, not a regular file; leaving it alone"),
              std::string::npos);
    EXPECT_EQ(installer.leftAloneNote(),
              "~/.zshrc is a FIFO, not a regular file, so Velvix left it as it is.");
  }
  fs::remove(zshrc());
  writeFile(zshrc(), "export A=1\n");
  fs::permissions(zshrc(), fs::perms(0444));
  const auto inode = test::inodeOf(zshrc());
  installer.install();
  EXPECT_EQ(readFile(zshrc()), "export A=1\n");
  EXPECT_EQ(test::inodeOf(zshrc()), inode);
  EXPECT_NE(world.debugLines().back().find("is read-only; leaving it alone"), std::string::npos);
  EXPECT_EQ(installer.leftAloneNote(), "~/.zshrc is read-only, so Velvix left it as it is.");
}

TEST_F(TerminalIntegrationInstallerTest, ALinkedZshrcIsWrittenWhereItLivesAHardLinkedOneLeftAlone) {
  const fs::path dotfiles = world.home.path() / "dotfiles" / "zshrc";
  writeFile(dotfiles, "export A=1\n");
  fs::permissions(dotfiles, fs::perms(0600));
  fs::create_symlink("dotfiles/zshrc", zshrc());
  installer.install();
  EXPECT_TRUE(fs::is_symlink(zshrc()));
  EXPECT_EQ(readFile(dotfiles), "export A=1\n\n" + kBlock);
  EXPECT_EQ(test::modeOf(dotfiles), 0600u);
  installer.uninstall();
  EXPECT_TRUE(fs::is_symlink(zshrc()));
  EXPECT_EQ(readFile(dotfiles), "export A=1\n");
  EXPECT_EQ(test::modeOf(dotfiles), 0600u);

  // A hard link: a rewrite would part the two names, so both keep seeing the one file as it is.
  fs::remove(zshrc());
  fs::create_hard_link(dotfiles, zshrc());
  installer.install();
  EXPECT_EQ(test::inodeOf(zshrc()), test::inodeOf(dotfiles));
  EXPECT_EQ(readFile(dotfiles), "export A=1\n");
  EXPECT_EQ(installer.leftAloneNote(),
            "~/.zshrc has 2 hard links, which a rewrite would split apart, so Velvix left it as it is.");
}

TEST_F(TerminalIntegrationInstallerTest, TheScriptFollowsTheSettingsAndIsValidZsh) {
  installer.install();
  const auto all = readFile(installer.scriptPath());
  ASSERT_TRUE(all);
  EXPECT_NE(all->find("bindkey '\\e[1;2D' velvix-select-char-left"), std::string::npos);
  EXPECT_EQ(shell("zsh -n \"$1\"", installer.scriptPath()), "exit=0\n");

  Preferences& p = world.preferences();
  p.terminalCharSelectEnabled.set(false);
  p.terminalMouseSelectEnabled.set(false);
  p.terminalLineDeleteEnabled.set(false);
  installer.install();
  const auto none = readFile(installer.scriptPath());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->find("\\e[1;2D"), std::string::npos);
  EXPECT_NE(none->find("# shift-arrow selection disabled in Velvix settings\n"), std::string::npos);
  EXPECT_NE(none->find("# mouse-highlight replace disabled in Velvix settings\n"), std::string::npos);
  EXPECT_NE(none->find("# cmd-delete left on zsh's own ^U binding by Velvix settings\n"), std::string::npos);
  EXPECT_EQ(shell("zsh -n \"$1\"", installer.scriptPath()), "exit=0\n");
}

TEST_F(TerminalIntegrationInstallerTest, SourcedTwiceInARealZshItBindsItsKeysAndKeepsTheUsersHighlights) {
  installer.install();
  const std::string output = shell(
      "zsh -f -i -c 'zle_highlight=(isearch:underline region:standout paste:bold); "
      "source \"$1\"; source \"$1\"; "
      "for k in \"\\e[25~\" \"\\e[29~\" \"\\e[28~\" \"\\e[31~\" \"\\e[1;2C\" \"^U\"; do bindkey \"$k\"; "
      "done; "
      "print -r -- self-insert=${widgets[self-insert]} calls=${_velvix_orig[self-insert]}; "
      "print -r -- ${zle_highlight}' zsh \"$1\"",
      installer.scriptPath());
  EXPECT_EQ(output,
            "\"^[[25~\" velvix-select-word-left\n"
            "\"^[[29~\" velvix-cut\n"
            "\"^[[28~\" velvix-mouse-replace\n"
            "\"^[[31~\" redo\n"
            "\"^[[1;2C\" velvix-select-char-right\n"
            "\"^U\" backward-kill-line\n"
            "self-insert=user:velvix-self-insert calls=.self-insert\n"
            "isearch:underline paste:bold region:fg=white,bg=blue\n"
            "exit=0\n");
}

// A plug-in that wraps every widget before each prompt (as autosuggestion plug-ins do), loaded
// before or after the block, and the person's `source ~/.zshrc`: typing still types.
TEST_F(TerminalIntegrationInstallerTest, APluginThatRewrapsWidgetsAndSourcingAgainLeaveTypingWorking) {
  const std::string plugin = "source /usr/share/zsh-autosuggestions/zsh-autosuggestions.zsh\n";
  for (const bool pluginFirst : {true, false}) {
    SCOPED_TRACE(pluginFirst ? "plug-in first" : "plug-in last");
    fs::remove(zshrc());
    writeFile(zshrc(), "PS1='> '\n" + std::string(pluginFirst ? plugin : ""));
    installer.install();
    if (!pluginFirst) writeFile(zshrc(), *readFile(zshrc()) + plugin);
    RealZsh zsh(world.home.path(), {});
    ASSERT_TRUE(zsh.shows(">"));
    for (int again = 0; again < 2; ++again) {
      zsh.type("source ~/.zshrc");
      zsh.keys({"Enter"});
    }
    zsh.type("echo one two");
    EXPECT_TRUE(zsh.shows("> echo one two"));
    zsh.keys({"Enter"});
    EXPECT_TRUE(zsh.shows(">"));
    const auto shown = zsh.lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "one two"), shown.end());
    for (const auto& line : shown) {
      EXPECT_EQ(line.find("nested"), std::string::npos) << line;
      EXPECT_EQ(line.find("No such widget"), std::string::npos) << line;
    }
  }
}

// `bindkey -v` before the block: the control keys the chords send (Command-Left and -Right, delete
// to the end, undo) edit the line in vi's insert keymap as in emacs mode, and in its command one.
TEST_F(TerminalIntegrationInstallerTest, InViModeTheChordsControlKeysEditTheLine) {
  writeFile(zshrc(), "PS1='> '\nbindkey -v\n");
  installer.install();
  RealZsh zsh(world.home.path(), {});
  ASSERT_TRUE(zsh.shows(">"));
  zsh.type("echo one two");
  zsh.keys({"C-a"});  // Command-Left
  zsh.type("X");
  zsh.keys({"C-e"});  // Command-Right
  zsh.type("Y");
  EXPECT_TRUE(zsh.shows("> Xecho one twoY"));
  zsh.keys({"C-_"});  // Command-Z
  EXPECT_TRUE(zsh.shows("> Xecho one two"));
  zsh.keys({"C-a", "C-k"});  // Command-Left, Command-Forward-Delete
  EXPECT_TRUE(zsh.shows(">"));
  zsh.type("one two");
  zsh.keys({"Escape"});
  EXPECT_TRUE(zsh.shows("> one two"));
  zsh.keys({"C-a"});  // the command keymap: to the start, then insert there
  zsh.type("iZ");
  EXPECT_TRUE(zsh.shows("> Zone two"));
}

// ZDOTDIR set in ~/.zshenv: zsh reads $ZDOTDIR/.zshrc, so the block goes there, the one an earlier
// run left in ~/.zshrc goes, and the pane names the file zsh reads.
TEST_F(TerminalIntegrationInstallerTest, TheBlockGoesIntoTheStartUpFileZshReads) {
  const fs::path home = world.home.path();
  writeFile(home / ".zshenv", "export ZDOTDIR=\"$HOME/.config/zsh\"\n");
  writeFile(home / ".config" / "zsh" / ".zshrc", "PS1='> '\n");
  writeFile(zshrc(), "export A=1\n\n" + kBlock);
  installer.reconcileAtLaunch();
  world.loop.runUntilIdle();
  EXPECT_EQ(readFile(home / ".config" / "zsh" / ".zshrc"), "PS1='> '\n\n" + kBlock);
  EXPECT_EQ(readFile(zshrc()), "export A=1\n");
  EXPECT_EQ(installer.zshrcName(), "~/.config/zsh/.zshrc");
  // A zsh started as a terminal starts it sources the script.
  EXPECT_EQ(shell("env -i HOME=\"$1\" PATH=/usr/bin:/bin zsh -i -c 'bindkey \"\\e[29~\"'", home),
            "\"^[[29~\" velvix-cut\nexit=0\n");
  // Turned off, it goes from there too.
  world.preferences().terminalEditingKeysEnabled.set(false);
  world.loop.runUntilIdle();
  EXPECT_EQ(readFile(home / ".config" / "zsh" / ".zshrc"), "PS1='> '\n");
}

// Another program holds ~/.zshrc open for writing: the loop goes on while the edit waits for it
// (on the loop's clock), and the edit is made once the file is let go, or once the wait is over.
TEST_F(TerminalIntegrationInstallerTest, AZshrcAnotherProgramHoldsIsWaitedForAwayFromTheLoop) {
  writeFile(zshrc(), "export A=1\n");
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go" : "held for good");
    test::ChildProcess holder("/bin/sh",
                              {"-c", "exec 3>>\"$1\"; echo held; read line", "sh", zshrc().string()});
    ASSERT_EQ(holder.read(5), "held\n");
    world.preferences().terminalShellIntegrationAllowed.set(true);
    installer.reconcile();
    world.loop.advance(FileWork::kWriterWait / 2);
    EXPECT_EQ(readFile(zshrc()), "export A=1\n");  // still waiting
    if (letGo) {
      holder.write("done\n");
      ASSERT_EQ(holder.waitForExit(), 0);
      world.loop.advance(2 * FileWork::kRetryInterval);
    } else {
      world.loop.advance(FileWork::kWriterWait);
    }
    EXPECT_EQ(readFile(zshrc()), "export A=1\n\n" + kBlock);
    if (!letGo) holder.write("done\n");
    ASSERT_EQ(holder.waitForExit(), 0);
    installer.uninstall();
  }
}

// Cut in a real zsh, with a real X clipboard (an X server of the test's own and xclip): the
// selection, or with none the whole line, is on the clipboard, and zsh's yank brings it back.
TEST_F(TerminalIntegrationInstallerTest, CutInARealZshReachesTheXClipboardAndTheKillRing) {
  writeFile(zshrc(), "PS1='> '\n");
  installer.install();
  const test::XScreen screen("640x480");
  ASSERT_FALSE(screen.name.empty());
  const std::string& display = screen.name;
  auto clipboard = [&] {
    test::ChildProcess xclip("/usr/bin/xclip", {"-selection", "clipboard", "-out"}, {{"DISPLAY", display}});
    std::string text = xclip.read(1 << 16, std::chrono::seconds(2));
    xclip.waitForExit();
    return text;
  };
  RealZsh zsh(world.home.path(), {"DISPLAY=" + display});
  ASSERT_TRUE(zsh.shows(">"));  // the line editor is up
  zsh.type("echo one two");
  ASSERT_TRUE(zsh.shows("> echo one two"));
  zsh.keys({"-H", "1b", "5b", "32", "39", "7e"});  // F16, with nothing selected: the whole line
  EXPECT_TRUE(zsh.shows(">"));
  EXPECT_TRUE(test::eventually([&] { return clipboard() == "echo one two"; })) << clipboard();
  zsh.keys({"C-y"});  // zsh's yank
  EXPECT_TRUE(zsh.shows("> echo one two"));
  zsh.keys({"-H", "1b", "5b", "32", "35", "7e", "1b", "5b", "32", "39", "7e"});  // F13 selects, F16
  EXPECT_TRUE(zsh.shows("> echo one"));
  EXPECT_TRUE(test::eventually([&] { return clipboard() == "two"; })) << clipboard();
  zsh.keys({"C-y"});
  EXPECT_TRUE(zsh.shows("> echo one two"));
}

TEST_F(TerminalIntegrationInstallerTest, LinesAnotherProgramAppendsWhileTheBlockComesAndGoesAreAllKept) {
  writeFile(zshrc(), "export A=1\n");
  // Appends numbered lines the way `>>` does while the block is added and removed over and over.
  constexpr int kLines = 50000;
  test::ChildProcess appender("/bin/sh",
                              {"-c",
                               "n=0; while [ $n -lt " + std::to_string(kLines) +
                                   " ]; do n=$((n + 1)); echo \"export LINE_$n=1\" >> \"$1\"; done",
                               "sh", zshrc().string()});
  ASSERT_TRUE(test::eventually([&] { return readFile(zshrc())->size() > 100; }));
  int toggles = 0;
  int installed = 0;
  for (; toggles < 40 || !appender.waitForExit(std::chrono::milliseconds(0)); ++toggles) {
    installer.install();
    installed += installer.fenceIsInstalled();
    installer.uninstall();
  }
  EXPECT_EQ(appender.waitForExit(), 0);
  EXPECT_EQ(installed, toggles);  // appending alone never keeps the block out
  // Every line once, the user's own first.
  std::multiset<std::string> lines;
  std::istringstream text(*readFile(zshrc()));
  std::string first;
  std::getline(text, first);
  EXPECT_EQ(first, "export A=1");
  for (std::string line; std::getline(text, line);) lines.insert(line);
  std::multiset<std::string> expected;
  for (int n = 1; n <= kLines; ++n) expected.insert("export LINE_" + std::to_string(n) + "=1");
  // Where they differ, the first line of each side that the other lacks.
  std::vector<std::string> extra, missing;
  std::set_difference(lines.begin(), lines.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(),
                      std::back_inserter(missing));
  EXPECT_TRUE(lines == expected) << lines.size() << " of " << kLines << " lines kept; first not ours: \""
                                 << (extra.empty() ? "" : extra.front()) << "\", first lost: \""
                                 << (missing.empty() ? "" : missing.front()) << "\"";
}

TEST_F(TerminalIntegrationInstallerTest, ConsentIsAskedOnceAfterTheSetUpWindowAndAllowingInstalls) {
  Preferences& p = world.preferences();
  p.terminalShellIntegrationAllowed.set(false);
  p.hasCompletedOnboarding.set(true);
  OnboardingWindowController& setUp = *world.services().onboardingWindow;  // the application's own
  setUp.show(OnboardingMode::regrant);
  auto& app = world.desktop.application();

  installer.reconcileAtLaunch();
  world.loop.advance(TerminalIntegrationInstaller::kConsentDelay + 5);
  EXPECT_TRUE(app.alertsShown.empty());  // never over the set-up window
  setUp.window()->close();
  world.loop.advance(1);
  ASSERT_EQ(app.alertsShown, std::vector<std::string>{TerminalIntegrationInstaller::kConsentMessage});
  EXPECT_TRUE(installer.isAsking());
  EXPECT_FALSE(fs::exists(zshrc()));

  ASSERT_TRUE(app.answerAlert(0));
  world.loop.runUntilIdle();
  EXPECT_TRUE(p.terminalShellIntegrationAllowed.get());
  EXPECT_EQ(readFile(zshrc()), kBlock);

  // Asked once: a later launch does not ask again; turning the keys off removes it all.
  installer.requestConsentIfNeeded();
  EXPECT_EQ(app.alertsShown.size(), 1u);
  p.terminalEditingKeysEnabled.set(false);
  world.loop.runUntilIdle();
  EXPECT_FALSE(fs::exists(zshrc()));  // it made the file, so the file goes too
  EXPECT_FALSE(fs::exists(installer.scriptPath()));
}

TEST_F(TerminalIntegrationInstallerTest, ABlockFromAnEarlierInstallCountsAsConsent) {
  Preferences& p = world.preferences();
  p.terminalShellIntegrationAllowed.set(false);
  p.hasCompletedOnboarding.set(true);
  writeFile(zshrc(), "export A=1\n\n" + kBlock);
  installer.reconcileAtLaunch();
  world.loop.advance(TerminalIntegrationInstaller::kConsentDelay + 1);
  EXPECT_TRUE(p.terminalShellIntegrationAllowed.get());
  EXPECT_TRUE(p.terminalShellIntegrationAsked.get());
  EXPECT_TRUE(world.desktop.application().alertsShown.empty());
  EXPECT_EQ(readFile(zshrc()), "export A=1\n\n" + kBlock);
  EXPECT_TRUE(fs::exists(installer.scriptPath()));
}

}  // namespace
}  // namespace velvix
