/*
 * Tests the keybindings installer in two layers. First, the pure text functions: `inserting`
 * places a fenced block at the end of the JSON array, `removingFence` takes it out again, and
 * `arrayProblem` explains why a text is refused. Then the fixture tests, where `Code` and `Cursor`
 * user folders exist under a scratch home and `reconcile()` runs the file work and its outcome on
 * the world's loop. These check the round trip per editor, recognition of a reformatted or
 * duplicated block, a block that follows the group settings, files left alone with a logged
 * reason, an editor saving concurrently, and the consent prompt after launch.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "Support/VSCodeKeybindingsInstaller.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/TestWorld.hpp"
#include "TestSupport/UserFiles.hpp"

namespace velvix {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using Installer = VSCodeKeybindingsInstaller;

// A small fenced block. `kBc` is what `inserting` makes of it when the user's last entry has no
// comma, since the block then carries the separating comma.
const std::string kB = "// >>> Velvix terminal keys >>>\n  // x\n// <<< Velvix terminal keys <<<";
// The block behind a user's last entry that has no comma of its own.
const std::string kBc =
    "// >>> Velvix terminal keys >>>\n  // x\n  ,  // separates your last entry from these\n"
    "// <<< Velvix terminal keys <<<";
// UTF-8 byte-order mark. The cases expect it kept in front of the text.
const std::string kBom = "\xEF\xBB\xBF";

std::string crlf(std::string text) {
  // Puts `\r` before every `\n`. `at += 2` steps past the inserted `\r` and the `\n` so the same
  // newline is not found again. For example, "a\nb" becomes "a\r\nb".
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

TEST(VSCodeKeybindingsInstaller, TheBlockGoesAtTheEndOfTheArrayAndComesOutLeavingTheExactText) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> result;
  };
  // Cases with no result are texts where no top-level array with its closing bracket can be found
  // outside strings and comments. A whitespace-only text is kept and followed by the new-file
  // header, the block and a closing bracket.
  const std::vector<Case> cases = {
      {"empty", " \n", " \n" + (Installer::kNewFileHeader + ("\n" + kB)) + "\n]\n"},
      {"only []", "[]", "[\n" + kB + "\n]"},
      {"last entry without comma", "[\n  { \"key\": \"a\" }\n]\n",
       "[\n  { \"key\": \"a\" }\n\n" + kBc + "\n]\n"},
      {"trailing comma", "[\n  { \"key\": \"a\" },\n]\n", "[\n  { \"key\": \"a\" },\n\n" + kB + "\n]\n"},
      {"one line", "[ 1, 2 ]", "[ 1, 2 \n" + kBc + "\n]"},
      {"comments holding ]", "[\n  { \"key\": \"a\" } // see [1]\n  /* ] */\n]\n// old: ]\n",
       "[\n  { \"key\": \"a\" } // see [1]\n  /* ] */\n\n" + kBc + "\n]\n// old: ]\n"},
      {"strings holding ] and //", "[{ \"key\": \"a]//b\", \"when\": \"x /* y\" }]",
       "[{ \"key\": \"a]//b\", \"when\": \"x /* y\" }\n" + kBc + "\n]"},
      {"CRLF line ends", crlf("[\n  { \"key\": \"a\" }\n]\n"),
       crlf("[\n  { \"key\": \"a\" }\n\n" + kBc + "\n]\n")},
      {"byte-order mark", kBom + "[\n  { \"key\": \"a\" }\n]\n",
       kBom + "[\n  { \"key\": \"a\" }\n\n" + kBc + "\n]\n"},
      {"no array", "{ \"key\": \"a\" }\n", std::nullopt},
      {"] only in a comment", "// ]\n", std::nullopt},
      {"unterminated string", "[ \"a ]\n", std::nullopt},
      {"outer ] missing", "[\n  { \"key\": \"a\", \"args\": [\"x\"] }\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Installer::inserting(kB, c.text);
    EXPECT_EQ(result, c.result);
    if (result) {
      // The round trip must give back the exact bytes, including the comma, CRLF line ends and the
      // byte-order mark.
      EXPECT_EQ(Installer::removingFence(*result), c.text);
    }
    if (!c.result) {
      // Every refused text comes with a non-empty reason.
      EXPECT_NE(Installer::arrayProblem(c.text), "");
    }
  }
}

class VSCodeKeybindingsInstallerTest : public ::testing::Test {
 protected:
  VSCodeKeybindingsInstallerTest() {
    world.defaults.set("debugLogging", true);
    // Both user folders exist with no keybindings.json, so both editors are targets.
    fs::create_directories(userFolder("Code"));
    fs::create_directories(userFolder("Cursor"));
  }
  fs::path userFolder(const std::string& editor) const {
    return world.home.path() / "Library" / "Application Support" / editor / "User";
  }
  fs::path code() const { return userFolder("Code") / "keybindings.json"; }
  void allow(bool on) {
    world.preferences().vscodeTerminalKeysAllowed.set(on);
    reconcile();
  }
  // The file work runs on the world's loop, its outcome too.
  void reconcile() {
    installer.reconcile();
    // Running the loop until idle lets the file work and its reported outcome finish before the
    // test looks.
    world.loop.runUntilIdle();
  }

  test::TestWorld world;
  Installer& installer = world.vscodeKeybindings();
};

TEST_F(VSCodeKeybindingsInstallerTest, EveryEditorGetsTheBlockAndLosesItLeavingTheFileAsItWas) {
  // Code comes before Cursor.
  EXPECT_EQ(installer.keybindingsURLs(),
            (std::vector<fs::path>{code(), userFolder("Cursor") / "keybindings.json"}));
  // Nothing: no file at all, and none once the block is out again.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"only []", "[]"},
      {"one line", "[ 1, 2 ]"},
      {"trailing comma, comments holding ]",
       "// mine ]\n[\n  { \"key\": \"cmd+k\", \"command\": \"x\" }, // [a]\n]\n"},
      {"CRLF line ends", crlf("[\n  { \"key\": \"cmd+k\", \"command\": \"x\" }\n]\n")},
      {"byte-order mark", kBom + "[\n  { \"key\": \"cmd+k\" }\n]"},
  };
  for (const auto& [name, before] : cases) {
    SCOPED_TRACE(name);
    // Each case starts from its own state, and "missing" leaves no file at all.
    fs::remove(code());
    if (before) writeFile(code(), *before);
    allow(true);
    const auto installed = readFile(code());
    ASSERT_TRUE(installed);
    // The written file equals the pure `inserting` result, with a missing file treated as empty
    // text.
    EXPECT_EQ(*installed, *Installer::inserting(installer.renderBlock(), before.value_or("")));
    // Cursor had no file, so it gets the block inserted into empty text.
    EXPECT_EQ(readFile(userFolder("Cursor") / "keybindings.json"),
              Installer::inserting(installer.renderBlock(), ""));
    // Unchanged settings write nothing.
    const auto inode = test::inodeOf(code());
    reconcile();
    // An unchanged inode shows the file was not replaced by a second reconcile with the same
    // settings.
    EXPECT_EQ(test::inodeOf(code()), inode);
    allow(false);
    // Removal restores the exact earlier bytes. A file that did not exist before is deleted again,
    // including Cursor's.
    EXPECT_EQ(readFile(code()), before);
    EXPECT_EQ(fs::exists(code()), before.has_value());
    EXPECT_FALSE(fs::exists(userFolder("Cursor") / "keybindings.json"));  // created by us, so gone again
  }
}

TEST_F(VSCodeKeybindingsInstallerTest, TheBlockIsStillFoundAfterTheEditorReformatsTheFile) {
  writeFile(code(), "[\n  { \"key\": \"cmd+k\", \"command\": \"x\" }\n]\n");
  allow(true);
  // What "Format Document" does: every line in the array indented, a few trailing blanks.
  const auto text = *readFile(code());
  std::string reformatted;
  std::size_t from = 0;
  // Each line not a bracket or blank gets four more spaces. Lines starting with `//`, which are
  // the column-0 markers, also get a space and a tab after them.
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    const bool inside = line != "[" && line != "]" && !line.empty();
    reformatted += (inside ? "    " : "") + line + (line.starts_with("//") ? " \t" : "") + "\n";
  }
  writeFile(code(), reformatted);
  reconcile();
  const auto again = readFile(code());
  ASSERT_TRUE(again);
  // The opening marker appears no more than once, so the reindented block was recognised and
  // replaced, not appended a second time.
  EXPECT_EQ(again->find(Installer::kOpeningMarker), again->rfind(Installer::kOpeningMarker));
  allow(false);
  // The user's entry keeps the editor's extra indentation (2+4 spaces), while the blank line and
  // block are gone.
  EXPECT_EQ(readFile(code()), "[\n      { \"key\": \"cmd+k\", \"command\": \"x\" }\n]\n");
}

TEST_F(VSCodeKeybindingsInstallerTest, AFileHoldingTheBlockTwiceKeepsNoStaleCopy) {
  const std::string head = "[\n  { \"key\": \"cmd+k\", \"command\": \"x\" },\n";
  const std::string tail = "  { \"key\": \"cmd+j\", \"command\": \"y\" },\n]\n";
  const std::string stale = installer.renderBlock();  // binds cmd+backspace
  // The same rendered block is written twice: once after the first entry, and once after the
  // second entry before the closing `]`. `tail.substr` drops the final "]\n".
  writeFile(code(), head + "\n" + stale + "\n" + tail.substr(0, tail.size() - 2) + "\n" + stale + "\n]\n");
  // Switching a group off changes the rendered block, so neither stale copy matches it any longer.
  world.preferences().terminalLineDeleteEnabled.set(false);
  allow(true);
  const auto text = readFile(code());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find(Installer::kOpeningMarker), text->rfind(Installer::kOpeningMarker));
  EXPECT_EQ(text->find("cmd+backspace"), std::string::npos);
  allow(false);
  // Both copies and the blank lines around them are gone, leaving only the user's entries.
  EXPECT_EQ(readFile(code()), head + tail);
}

TEST_F(VSCodeKeybindingsInstallerTest, TheBlockFollowsTheGroupSettings) {
  Preferences& p = world.preferences();
  // With all six groups off, the block holds only its explanatory comment.
  for (auto* group : {&p.terminalLineJumpEnabled, &p.terminalLineDeleteEnabled, &p.terminalUndoRedoEnabled,
                      &p.terminalCutEnabled, &p.terminalWordSelectEnabled, &p.terminalLineSelectEnabled})
    group->set(false);
  EXPECT_EQ(installer.renderBlock(),
            "// >>> Velvix terminal keys >>>\n"
            "  // Managed by Velvix. Terminal panel only — your editor\n"
            "  // keys are untouched. Turn the feature off in Velvix's\n"
            "  // Settings to remove this block.\n"
            "// <<< Velvix terminal keys <<<");
  p.terminalCutEnabled.set(true);
  // Turning the cut group on adds one `sendSequence` entry with a trailing comma and a comment.
  EXPECT_NE(
      installer.renderBlock().find(
          "\n  { \"key\": \"cmd+x\", \"command\": \"workbench.action.terminal.sendSequence\", \"when\": "
          "\"terminalFocus\", \"args\": { \"text\": \"\\u001b[29~\" } },  // cut widget (F16)\n"),
      std::string::npos);

  // Following the settings replaces the block in place.
  installer.reconcileAtLaunch();
  allow(true);
  p.terminalLineJumpEnabled.set(true);
  world.loop.runUntilIdle();
  const auto text = readFile(code());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("cmd+left"), std::string::npos);
  EXPECT_EQ(text->find(Installer::kOpeningMarker), text->rfind(Installer::kOpeningMarker));
}

TEST_F(VSCodeKeybindingsInstallerTest, AFileItCannotUseIsLeftUntouchedAndLoggedAtEveryLaunch) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not UTF-8", "[\n  { \"key\": \"cmd+\xE9\" }\n]\n"},
      {"no array", "{ \"key\": \"cmd+k\" }\n"},
      {"half a block", "[\n// >>> Velvix terminal keys >>>\n  { \"key\": \"cmd+k\" }\n]\n"},
      {"half a block, reindented",
       "[\n  {},\n\n    // >>> Velvix terminal keys >>>  \n    { \"key\": \"x\" },\n]\n"},
      {"outer ] missing", "[\n  { \"key\": \"cmd+k\", \"args\": [\"x\"] }\n"},
  };
  // Counts refusal lines for Code's file, so the test can see that each attempt logs again.
  auto leftAloneLines = [&] {
    const auto lines = world.debugLines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("vscode keys: keybindings.json at " + code().string()) &&
             line.ends_with("; leaving it alone");
    });
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeFile(code(), bytes);
    const auto inode = test::inodeOf(code());
    const auto logged = leftAloneLines();
    allow(true);
    // On then off leaves the bytes and the inode as they were.
    allow(false);
    EXPECT_EQ(readFile(code()), bytes);
    EXPECT_EQ(test::inodeOf(code()), inode);
    allow(true);
    // Three reconciles ran since the count was taken, and at least two of them logged the refusal.
    EXPECT_GE(leftAloneLines(), logged + 2);
    EXPECT_EQ(test::inodeOf(code()), inode);
    // The user-facing note names both the file and the editor.
    EXPECT_NE(installer.leftAloneNote().find("keybindings.json of Code "), std::string::npos);
  }

  // A FIFO is never opened; a file the user made read-only is not replaced; both say why.
  fs::remove(code());
  {
    // The FIFO records whether anything opened it blocking, which would hang. The installer has to
    // check the file type first.
    test::TrappedFifo fifo(code());
    allow(true);
    allow(false);
    allow(true);
    EXPECT_FALSE(fifo.wasOpenedBlocking());
    EXPECT_TRUE(fifo.isStillAFifo());
    EXPECT_EQ(installer.leftAloneNote(),
              "keybindings.json of Code is a FIFO, not a regular file, so Velvix left it as it is.");
  }
  fs::remove(code());
  writeFile(code(), "[]");
  // With read-only permissions the file is neither rewritten nor replaced by a new inode.
  fs::permissions(code(), fs::perms(0444));
  const auto inode = test::inodeOf(code());
  allow(true);
  EXPECT_EQ(readFile(code()), "[]");
  EXPECT_EQ(test::inodeOf(code()), inode);
  EXPECT_EQ(installer.leftAloneNote(), "keybindings.json of Code is read-only, so Velvix left it as it is.");
  allow(false);

  // A folder in the file's place stays a folder.
  fs::remove(code());
  // A directory sits where the file belongs.
  fs::create_directories(code() / "inside");
  allow(true);
  EXPECT_TRUE(fs::is_directory(code() / "inside"));

  // A folder that cannot be written keeps the old file whole, and no temporary file.
  fs::remove_all(code());
  const std::string mine = "[\n  { \"key\": \"cmd+k\" }\n]\n";
  writeFile(code(), mine);
  // Switching off first makes the following `allow(true)` a change that needs a write.
  allow(false);
  {
    test::LockedFolder locked(userFolder("Code"));
    if (!locked.ok()) GTEST_SKIP() << "this file system cannot lock a folder";
    allow(true);
  }
  EXPECT_EQ(readFile(code()), mine);
  // Exactly one entry remains in the folder, so no temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(userFolder("Code")), fs::directory_iterator()), 1);
  EXPECT_NE(world.debugLines().back().find("writing keybindings.json at " + code().string()),
            std::string::npos);
}

// An editor saving keybindings.json in place (emptying it, writing half, the rest later) while
// Velvix adds or removes its block, round after round: the file always ends as the editor's list
// with the block or without it, one list the editor reads, never two.
TEST_F(VSCodeKeybindingsInstallerTest, AnEditorSavingInPlaceMeanwhileNeverLeavesTwoLists) {
  const std::string theirs =
      "[\n  { \"key\": \"cmd+k\", \"command\": \"x\" },\n  { \"key\": \"cmd+j\" }\n]\n";
  // The first half of the bytes, which the editor writes before pausing.
  const std::string half = theirs.substr(0, theirs.size() / 2);
  writeFile(code(), theirs);
  // Each round: "save" empties the file and writes half; "go" writes the rest and closes it.
  test::ChildProcess editor("/bin/sh",
                            {"-c",
                             "while read round; do exec 3>\"$1\"; printf '%s' \"$2\" >&3; echo half; "
                             "read go; printf '%s' \"$3\" >&3; exec 3>&-; echo saved; done",
                             "sh", code().string(), half, theirs.substr(half.size())});
  // Rounds alternate between adding the block and removing it.
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    const bool on = round % 2 == 0;
    editor.write("save\n");
    // The editor has truncated the file, written half, and keeps it open.
    ASSERT_EQ(editor.read(5), "half\n");
    world.preferences().vscodeTerminalKeysAllowed.set(on);
    installer.reconcile();
    // The edit waits for the save, on the loop's clock, while the loop goes on.
    world.loop.advance(4 * FileWork::kRetryInterval);
    EXPECT_EQ(readFile(code()), half);
    editor.write("go\n");
    ASSERT_EQ(editor.read(6), "saved\n");
    // Once the editor closes the file, one more interval lets the retried edit land.
    world.loop.advance(FileWork::kRetryInterval);
    // An on round ends with the full list plus the block, an off round with the list alone.
    EXPECT_EQ(readFile(code()), on ? Installer::inserting(installer.renderBlock(), theirs) : theirs);
  }
}

TEST_F(VSCodeKeybindingsInstallerTest, ConsentIsAskedAfterTheLaunchAndAllowingWritesEveryEditor) {
  world.preferences().hasCompletedOnboarding.set(true);
  auto& app = world.desktop.application();
  // Answer 0 allows, as the test then expects the preference to be on.
  app.alertAnswer = 0;
  installer.reconcileAtLaunch();
  // The prompt is deferred until the loop runs, not shown inside the launch call.
  EXPECT_TRUE(app.alertsShown.empty());  // not while the launch is running
  world.loop.runUntilIdle();
  EXPECT_EQ(app.alertsShown, std::vector<std::string>{Installer::kConsentMessage});
  EXPECT_TRUE(world.preferences().vscodeTerminalKeysAllowed.get());
  for (const auto& url : installer.keybindingsURLs())
    EXPECT_EQ(readFile(url), Installer::inserting(installer.renderBlock(), ""));
  installer.reconcile();
  world.loop.runUntilIdle();
  // A later reconcile does not ask a second time.
  EXPECT_EQ(app.alertsShown.size(), 1u);  // asked once
}

}  // namespace
}  // namespace velvix
