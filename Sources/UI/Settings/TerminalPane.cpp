/*
 * Builds the Terminal pane as a main card with the master switch and two consent switches,
 * followed by a column of feature cards whose rows each drive one preference through toggle(). Two
 * closures passed to bind keep the pane current. The first hides or shows the VS Code row,
 * rebuilds the main footer and the zshrc title, and shows any note the installers report. The
 * second enables the feature group only while the master switch is on. The footer text comes from
 * a static function, so it can be rebuilt with a fresh summary.
 */
#include "UI/Settings/TerminalPane.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Support/TerminalIntegrationInstaller.hpp"
#include "Support/VSCodeKeybindingsInstaller.hpp"
#include "UI/Settings/SettingsCard.hpp"
#include "UI/Settings/SettingsRow.hpp"
#include "UI/Settings/SettingsStyle.hpp"
#include "UI/Settings/SettingsView.hpp"

namespace velvix {

// The summary is placed after a colon and followed by ". ", so it should be a phrase with no
// closing punctuation of its own.
std::string TerminalPane::footer(const std::string& terminalSummary) {
  return "Gives your terminal the editing keys of a text editor: " + terminalSummary +
         ". Cursor and delete chords translate to control keys every shell understands; selection, cut, and "
         "redo "
         "work through a small zsh integration Velvix manages in ~/.zshrc (zsh is the macOS default shell "
         "\u2014 "
         "bash and fish don't get those three). Velvix only writes that block once you allow it, and removes "
         "it "
         "again when you switch it off. It also teaches zsh that \u2318\u232B deletes back to the start of "
         "the "
         "line rather than discarding the whole of it. Changes take effect in new terminal windows. Inside "
         "full-screen programs like vim, chords fall through as raw control keys.";
}

TerminalPane::TerminalPane(SettingsView& owner) : SettingsPane(owner) {
  Preferences& p = prefs();
  // This first footer uses the owner's summary at construction; the bound closure below replaces
  // it with view().terminalSupportSummary() each time it runs.
  SettingsCard* main = addCard("\u2318 Editing in Terminal", footer(owner.terminalSupportSummary()));
  main->add(new SettingsRow("Enable \u2318 editing in Terminal", std::nullopt,
                            toggle(p.terminalEditingKeysEnabled)));
  main->addDivider();
  // The title given here is a placeholder: the bound closure overwrites it with the installer's
  // zshrc name.
  auto* zshrcRow = new SettingsRow("Shell integration in ~/.zshrc", std::nullopt,
                                   toggle(p.terminalShellIntegrationAllowed));
  zshrcRow->setObjectName("terminal.zshrcRow");
  main->add(zshrcRow);
  // The divider is kept so it can be hidden together with the VS Code row, leaving no stray
  // separator when that row is gone.
  QWidget* vscodeDivider = main->addDivider();
  // This is the row's fixed detail. The closure captures it by copy, because it appends installer
  // notes to it after this constructor has returned.
  const std::string vscodeDetail =
      "Adds a marked block to keybindings.json, scoped to the terminal panel \u2014 editor keys are "
      "untouched";
  auto* vscodeRow =
      new SettingsRow("VS Code integrated terminal", vscodeDetail, toggle(p.vscodeTerminalKeysAllowed));
  vscodeRow->setObjectName("terminal.vscodeRow");
  main->add(vscodeRow);
  // The closure captures raw pointers to widgets the pane creates, so it relies on those widgets
  // living as long as the binding.
  bind([this, main, zshrcRow, vscodeDivider, vscodeRow, vscodeDetail] {
    // Offered only when some editor keeps a keybindings file.
    const bool editors = !uses().vscodeKeybindings.keybindingsURLs().empty();
    vscodeDivider->setVisible(editors);
    vscodeRow->setVisible(editors);
    main->setFooter(footer(view().terminalSupportSummary()));
    // The start-up file zsh reads is the one named (it may live in ZDOTDIR).
    const std::string zshrcTitle = "Shell integration in " + uses().terminalIntegration.zshrcName();
    zshrcRow->titleLabel()->setText(QString::fromStdString(zshrcTitle));
    // A file an installer had to leave as it was says why under its switch.
    const std::string zshrcNote = uses().terminalIntegration.leftAloneNote();
    // An empty note clears the detail through std::nullopt, so no blank line appears. The VS Code
    // row below always keeps its fixed detail: with a note "N" it becomes vscodeDetail + "\n" +
    // "N".
    zshrcRow->setDetail(zshrcNote.empty() ? std::nullopt : std::optional<std::string>(zshrcNote));
    const std::string vscodeNote = uses().vscodeKeybindings.leftAloneNote();
    vscodeRow->setDetail(vscodeNote.empty() ? vscodeDetail : vscodeDetail + "\n" + vscodeNote);
  });

  // The feature cards, as one group that the master switch dims and locks.
  auto* features = new QWidget(this);
  features->setObjectName("terminal.features");
  // Zero margins and a spacing of 20 make the group sit in the column like separate cards, while
  // still being one widget that can be disabled as a whole.
  auto* group = new QVBoxLayout(features);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(20);
  column()->addWidget(features);
  // Each card is parented to `features`, so enabling or disabling that one widget reaches every
  // card and switch inside it.
  auto card = [&](const std::string& title, std::optional<std::string> footer) {
    auto* c = new SettingsCard(title, std::move(footer), features);
    group->addWidget(c);
    return c;
  };
  SettingsCard* cursor = card("Cursor & Deleting", std::nullopt);
  cursor->add(new SettingsRow("\u2318\u2190 / \u2318\u2192 \u2014 jump to start / end of line", std::nullopt,
                              toggle(p.terminalLineJumpEnabled)));
  cursor->addDivider();
  cursor->add(new SettingsRow("\u2318\u232B / \u2318\u2326 \u2014 delete to start / end of line",
                              std::nullopt, toggle(p.terminalLineDeleteEnabled)));
  card("Undo", std::nullopt)
      ->add(new SettingsRow("\u2318Z / \u21E7\u2318Z \u2014 undo / redo", std::nullopt,
                            toggle(p.terminalUndoRedoEnabled)));
  SettingsCard* selection =
      card("Selection",
           "Selected text is highlighted white-on-blue, and behaves as in an editor: typing replaces it, "
           "delete removes "
           "it, plain arrows dissolve it. Selection works at the shell prompt; full-screen programs (vim, "
           "the Claude "
           "CLI) own their input line, so they keep their native keys there. \u21E7\u2318 arrows are off by "
           "default "
           "because Terminal claims \u21E7\u2318 arrow chords for shortcuts of its own.");
  selection->add(new SettingsRow("\u21E7\u2190 / \u21E7\u2192 \u2014 select by character", std::nullopt,
                                 toggle(p.terminalCharSelectEnabled)));
  selection->addDivider();
  selection->add(new SettingsRow("\u21E7\u2325\u2190 / \u21E7\u2325\u2192 \u2014 select by word",
                                 std::nullopt, toggle(p.terminalWordSelectEnabled)));
  selection->addDivider();
  selection->add(
      new SettingsRow("\u21E7\u2318\u2190 / \u21E7\u2318\u2192 \u2014 select to start / end of line",
                      std::nullopt, toggle(p.terminalLineSelectEnabled)));
  selection->addDivider();
  selection->add(new SettingsRow("Typing replaces a mouse highlight",
                                 "Drag or double-click at the prompt, then type or press delete",
                                 toggle(p.terminalMouseSelectEnabled)));
  card("Clipboard",
       "At the prompt, \u2318X cuts the selection to the clipboard \u2014 or, with nothing selected, the "
       "whole "
       "line, as editors do. In the Claude CLI, \u2318X deletes the mouse-highlighted selection, which "
       "auto-copied "
       "the moment you selected it \u2014 a cut in two halves.")
      ->add(new SettingsRow("\u2318X \u2014 cut selection", std::nullopt, toggle(p.terminalCutEnabled)));

  // Disabled, each piece of the group draws itself at half strength (its texts through the
  // palette). An opacity effect would draw the group through an offscreen copy, which the scaled
  // host of a composed window places and clips wrongly.
  features->setPalette(SettingsStyle::darkPalette());
  // Disabling `features` greys out and locks every switch in the group without touching the stored
  // preference values, so they return unchanged when the master switch is turned back on.
  bind([&p, features] { features->setEnabled(p.terminalEditingKeysEnabled.get()); });
}

}  // namespace velvix
