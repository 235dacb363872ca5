#include "Support/TerminalIntegrationInstaller.hpp"

#include <string_view>
#include <system_error>

#include "Platform/Application.hpp"
#include "Platform/Linux/Files.hpp"
#include "Support/CreatedFiles.hpp"
#include "Support/DebugLog.hpp"
#include "Support/FencedBlock.hpp"
#include "Support/SupportFolder.hpp"
#include "Support/TerminalIntegrationScript.hpp"

namespace velvix {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kScriptMode = 0644;
using Change = UserTextFile::Change;
using Outcome = UserTextFile::Outcome;

const FencedBlock& fence() {
  // Indented markers count: a user may wrap the block in a condition of their own.
  static const FencedBlock block(TerminalIntegrationInstaller::kOpeningFence,
                                 TerminalIntegrationInstaller::kClosingFence,
                                 FencedBlock::Match::ignoringBlanks);
  return block;
}

Change damaged(const FencedBlock::Found& found) {
  return {Change::Kind::keep,
          {},
          "holds a Velvix marker line without its partner (line " + std::to_string(found.first + 1) + ")"};
}

// `text` with the block `found` sourcing the script, in the block's own indentation.
std::string updatedInPlace(const std::string& text, const FencedBlock::Found& found) {
  // The lines between the markers become the one line that sources the script, indented as the
  // opening marker is; the markers themselves stay as the user placed them.
  const std::size_t afterOpening = text.find('\n', found.begin);
  const std::size_t closingStart = text.rfind('\n', found.end - 1);
  if (afterOpening == std::string::npos || closingStart == std::string::npos || closingStart < afterOpening)
    return text;
  const std::string_view opening(text.data() + found.begin, afterOpening - found.begin);
  const std::string indent(opening.substr(0, opening.find_first_not_of(" \t")));
  const std::string lineEnd = opening.ends_with('\r') ? "\r\n" : "\n";
  const std::string inside = indent + TerminalIntegrationInstaller::kSourceLine + lineEnd;
  std::string_view current(text.data() + afterOpening + 1, closingStart + 1 - (afterOpening + 1));
  const std::size_t from = current.find_first_not_of(" \t");
  const std::size_t to = current.find_last_not_of(" \t\r\n");
  if (from != std::string_view::npos &&
      current.substr(from, to + 1 - from) == TerminalIntegrationInstaller::kSourceLine)
    return text;
  return text.substr(0, afterOpening + 1) + inside + text.substr(closingStart + 1);
}

// The block added to a start-up file, or brought up to date where it stands.
Change adding(const UserTextFile& rc, bool& addsLineFeed) {
  const auto found = fence().find(rc.text());
  addsLineFeed = false;
  if (found.state == FencedBlock::State::damaged) return damaged(found);
  if (found.state == FencedBlock::State::complete) {
    std::string text = updatedInPlace(rc.text(), found);
    // Only the first block stays: a second copy would source the script twice, and would
    // be left behind by a removal that found only one.
    text = fence().removing(text, 1);
    if (text == rc.text()) return Change{};
    return Change{Change::Kind::write, std::move(text), {}};
  }
  const std::string& old = rc.text();
  std::string text = old;
  addsLineFeed = !old.empty() && !old.ends_with('\n');
  if (!old.empty()) text += addsLineFeed ? "\n\n" : "\n";
  text += std::string(TerminalIntegrationInstaller::kOpeningFence) + "\n" +
          TerminalIntegrationInstaller::kSourceLine + "\n" + TerminalIntegrationInstaller::kClosingFence +
          "\n";
  return Change{Change::Kind::write, std::move(text), {}};
}

// Every block taken out of a start-up file.
Change removing(const UserTextFile& rc, const fs::path& home) {
  const auto found = fence().find(rc.text());
  if (found.state == FencedBlock::State::damaged) return damaged(found);
  if (found.state == FencedBlock::State::absent) return Change{};
  std::string text = fence().removing(rc.text());
  // The line feed the install put after a last line that had none goes with the block, as
  // long as nothing was written after the block since.
  const auto last = fence().findAll(rc.text()).back();
  const bool blockEndsFile = std::string_view(rc.text()).substr(last.end) == "\n";
  if (blockEndsFile && text.ends_with('\n') &&
      CreatedFiles(home, CreatedFiles::kLineFeedAddedName).contains(rc.target()))
    text.pop_back();
  if (text.empty() && CreatedFiles(home).contains(rc.target())) return Change{Change::Kind::remove, {}, {}};
  return Change{Change::Kind::write, std::move(text), {}};
}

// Adds or removes the block in one start-up file and keeps the lists of what Velvix made there;
// busy while another program writes the file.
Outcome edit(const fs::path& rc, bool adds, const fs::path& home, bool goAhead) {
  bool addsLineFeed = false;
  const auto outcome = UserTextFile::tryEdit(
      rc, [&](const UserTextFile& file) { return adds ? adding(file, addsLineFeed) : removing(file, home); },
      UserTextFile::Options{}, goAhead);
  if (outcome.kind == Outcome::Kind::busy) return outcome;
  CreatedFiles(home).follow(outcome, adds);
  // Remembered so that removal gives the file back as it was, without a line feed at its end.
  CreatedFiles lineFeedAdded(home, CreatedFiles::kLineFeedAddedName);
  if (adds && outcome.kind == Outcome::Kind::written)
    addsLineFeed ? lineFeedAdded.add(outcome.target) : lineFeedAdded.forget(outcome.target);
  if (!adds && (outcome.kind == Outcome::Kind::written || outcome.kind == Outcome::Kind::removed))
    lineFeedAdded.forget(outcome.target);
  return outcome;
}

}  // namespace

TerminalIntegrationInstaller::TerminalIntegrationInstaller(Collaborators collaborators)
    : application_(collaborators.application),
      notifications_(collaborators.notifications),
      loop_(collaborators.loop),
      log_(collaborators.log),
      fileWork_(collaborators.fileWork),
      settings_(collaborators.settings),
      home_(std::move(collaborators.home)),
      consent_(collaborators.consentTurns, ConsentQuestion::Rank::shell,
               [this] { requestConsentIfNeeded(); }) {}

fs::path TerminalIntegrationInstaller::scriptPath() const {
  return SupportFolder::path(home_) / kScriptName;
}

const ZshStartup& TerminalIntegrationInstaller::startup() {
  if (!startup_) startup_ = zshMemory_->find(home_);
  return *startup_;
}

fs::path TerminalIntegrationInstaller::zshrcPath() {
  return startup().rcFile;
}

std::string TerminalIntegrationInstaller::zshrcName() const {
  return startup_ ? ZshStartup::displayName(startup_->rcFile, home_) : "~/.zshrc";
}

void TerminalIntegrationInstaller::reconcileAtLaunch() {
  reconcile();
  preferencesObservation_ = notifications_.observe(SettingStore::kChangedNotification, loop_,
                                                   [this](const platform::Notification&) { reconcile(); });
  consent_.schedule(kConsentDelay);
}

TerminalIntegrationInstaller::Plan TerminalIntegrationInstaller::planNow() const {
  return {.editingKeys = settings_.terminalEditingKeysEnabled.get(),
          .allowed = settings_.terminalShellIntegrationAllowed.get(),
          .asked = settings_.terminalShellIntegrationAsked.get(),
          .script = renderScript(),
          .startup = std::nullopt,
          .zsh = zshMemory_,
          .home = home_};
}

void TerminalIntegrationInstaller::reconcile() {
  // Where zsh looks is looked at each time: the user may have moved their start-up files.
  fileWork_.run<Done>(
      lane_, [plan = planNow()](bool goAhead) { return work(plan, goAhead); },
      [this, watch = alive_.watch()](Done done) {
        if (!watch.expired()) apply(done);
      });
}

void TerminalIntegrationInstaller::install() {
  Plan plan = planNow();
  plan.editingKeys = plan.allowed = plan.asked = true;
  plan.startup = startup();
  apply(FileWork::now<Done>([&](bool goAhead) { return work(plan, goAhead); }));
}

void TerminalIntegrationInstaller::uninstall() {
  Plan plan = planNow();
  plan.editingKeys = false;
  plan.asked = true;
  plan.startup = startup();
  apply(FileWork::now<Done>([&](bool goAhead) { return work(plan, goAhead); }));
}

std::string TerminalIntegrationInstaller::renderScript() const {
  return TerminalIntegrationScript::render({.charSelect = settings_.terminalCharSelectEnabled.get(),
                                            .mouseSelect = settings_.terminalMouseSelectEnabled.get(),
                                            .lineDelete = settings_.terminalLineDeleteEnabled.get()});
}

std::optional<TerminalIntegrationInstaller::Done> TerminalIntegrationInstaller::work(const Plan& plan,
                                                                                     bool goAhead) {
  using Kind = Outcome::Kind;
  Done done{plan.startup ? *plan.startup : plan.zsh->find(plan.home), false, {}, {}};
  auto say = [&](const std::string& line) { done.logLines.push_back("shell integration: " + line); };
  const fs::path rc = done.startup.rcFile;
  const std::string name = ZshStartup::displayName(rc, plan.home);
  // A block there from an earlier install counts as consent while the question was never asked.
  if (!plan.asked) {
    const UserTextFile file = UserTextFile::read(rc);
    done.adopted = file.state() == UserTextFile::State::text &&
                   fence().find(file.text()).state == FencedBlock::State::complete;
  }
  const bool consented = plan.editingKeys && (plan.allowed || done.adopted);
  const bool wanted = consented && done.startup.readsRcFile;
  const fs::path script = SupportFolder::path(plan.home) / kScriptName;
  if (wanted) {
    if (auto error = SupportFolder::ensure(plan.home)) say(*error);
    files::removeStaleTemporaries(script);
    // An unchanged script is not rewritten; an unreadable one is.
    if (files::readAll(script) != plan.script)
      if (auto error = files::writeAtomically(script, plan.script, kScriptMode))
        say("writing the script: " + *error);
  }

  const auto outcome = edit(rc, wanted, plan.home, goAhead);
  if (outcome.kind == Kind::busy) return std::nullopt;
  switch (outcome.kind) {
    case Kind::unchanged:
    case Kind::created:
    case Kind::written:
    case Kind::removed:
    case Kind::busy:
      break;
    case Kind::unreadable:
    case Kind::leftAlone:
      say(name + " (" + outcome.target.string() + ") " + outcome.problem + "; leaving it alone");
      if (outcome.kind == Kind::leftAlone || wanted)
        done.note = name + " " + outcome.problem + ", so Velvix left it as it is.";
      break;
    case Kind::failed:
      say("writing " + name + ": " + outcome.problem);
      done.note = name + " could not be written, so Velvix left it as it is.";
      break;
  }
  // A block in ~/.zshrc while zsh reads another file is never sourced: it goes.
  const fs::path plain = plan.home / ".zshrc";
  if (rc != plain) {
    const auto stale = edit(plain, false, plan.home, goAhead);
    if (stale.kind == Kind::busy) return std::nullopt;
    if (stale.kind == Kind::leftAlone || stale.kind == Kind::failed)
      say("~/.zshrc (" + stale.target.string() + ") " + stale.problem + "; leaving it alone");
  }
  if (!wanted) {
    std::error_code ignored;
    fs::remove(script, ignored);
    files::removeStaleTemporaries(script);
  }
  if (consented && !done.startup.readsRcFile)
    done.note =
        "zsh reads no " + name + ": its start-up turns that file off (NO_RCS), so Velvix added nothing.";
  return done;
}

void TerminalIntegrationInstaller::apply(const Done& done) {
  for (const auto& line : done.logLines) log_.log(line);
  startup_ = done.startup;
  leftAloneNote_ = done.note;
  looked_ = true;
  if (done.adopted && !settings_.terminalShellIntegrationAsked.get()) {
    settings_.terminalShellIntegrationAllowed.set(true);
    settings_.terminalShellIntegrationAsked.set(true);
  }
  if (consentWaiting_) {
    consentWaiting_ = false;
    consent_.schedule();
  }
}

bool TerminalIntegrationInstaller::fenceIsInstalled() {
  const UserTextFile zshrc = UserTextFile::read(zshrcPath());
  return zshrc.state() == UserTextFile::State::text &&
         fence().find(zshrc.text()).state == FencedBlock::State::complete;
}

void TerminalIntegrationInstaller::adoptExistingBlock() {
  if (settings_.terminalShellIntegrationAsked.get() || !fenceIsInstalled()) return;
  settings_.terminalShellIntegrationAllowed.set(true);
  settings_.terminalShellIntegrationAsked.set(true);
}

void TerminalIntegrationInstaller::requestConsentIfNeeded() {
  // Not before the start-up file was looked at once: a block there is consent already.
  if (!looked_) {
    consentWaiting_ = true;
    return;
  }
  if (!settings_.terminalEditingKeysEnabled.get() || settings_.terminalShellIntegrationAllowed.get() ||
      settings_.terminalShellIntegrationAsked.get() || !settings_.hasCompletedOnboarding.get() || isAsking_)
    return;
  isAsking_ = true;
  consent_.opened();
  log_.log("shell integration: asking whether to add the block to ~/.zshrc");
  application_.activate(true);
  application_.showAlert(kConsentMessage, kConsentText, {kAllowButton, kNotNowButton},
                         [this, watch = alive_.watch()](int button) {
                           if (!watch.expired()) answer(button == 0);
                         });
}

void TerminalIntegrationInstaller::answer(bool allowed) {
  isAsking_ = false;
  consent_.answered(settings_.terminalShellIntegrationAsked, settings_.terminalShellIntegrationAllowed,
                    allowed, [this] { reconcile(); });
}

}  // namespace velvix
