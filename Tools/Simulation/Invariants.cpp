#include "Simulation/Invariants.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QWidget>
#include "App/AppDelegate.hpp"
#include "App/VelvixApp.hpp"
#include "Core/Preferences.hpp"
#include "Core/Services.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Core/WindowList.hpp"
#include "Input/EventTap.hpp"
#include "Input/SwitcherController.hpp"
#include "UI/HUD/HUDController.hpp"

#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimAudioInput.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Simulated/SimInput.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Simulation/SimulatedProgram.hpp"
#include "Simulation/Vocabulary.hpp"
#include "Simulation/World.hpp"
#include "Support/Browser.hpp"
#include "Support/DebugLog.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "Support/VSCodeKeybindingsInstaller.hpp"
#include "UI/Panels/DockPreviewPanel.hpp"
#include "UI/Panels/MicFeedbackHUD.hpp"
#include "UI/Panels/WindowPeekPanel.hpp"

namespace velvix::simulation {

namespace {

// A window in front this long has been seen by the program's watch on the front window.
constexpr double kSettledInFront = 2.0;
// A choice made in the switcher has come about this long after the release.
constexpr double kChoiceSettles = 2.0;
// A change of who should own Command-Tab is carried out within this (the tap's watchdog period and
// a little).
constexpr double kOwnerSettles = 6.0;
// Timers pending on the loop past which something keeps adding them.
constexpr std::size_t kMostTimers = 20000;

// Steps after which the person's last choice should still be in front: they change nothing that
// is in front.
bool keepsTheFront(const std::string& verb) {
  static const std::set<std::string> passive{
      "move",          "type",        "press-shift", "release-shift",    "press-alt",  "release-alt",
      "press-control", "tab-retitle", "edit-zshrc",  "edit-keybindings", "clock-step", "window-move",
      "window-resize", "scripts",     "window-asks", "app-hang"};
  return passive.contains(verb);
}

std::optional<std::string> read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  const auto first = line.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : line.substr(first);
}

// The lines of a file outside the program's block between `opening` and `closing`, trimmed, and
// whether the block is there.
struct Lines {
  std::multiset<std::string> own;
  bool hasBlock = false;
};
Lines linesOf(const std::string& text, const char* opening, const char* closing) {
  Lines lines;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    const std::string t = trimmed(line);
    if (t == opening) {
      inside = true;
      lines.hasBlock = true;
      continue;
    }
    if (t == closing) {
      inside = false;
      continue;
    }
    if (!inside && !t.empty()) lines.own.insert(t);
  }
  return lines;
}

// Whether a keybindings file reads as its editor reads it: comments and trailing commas allowed.
bool readsAsKeybindings(const std::string& text) {
  std::string plain;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      plain += c;
      if (c == '\\' && i + 1 < text.size())
        plain += text[++i];
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      plain += '\n';
      continue;
    }
    plain += c;
  }
  // Trailing commas before a closing bracket or brace.
  std::string cleaned;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == ',') {
      std::size_t j = i + 1;
      while (j < plain.size() && std::isspace(static_cast<unsigned char>(plain[j]))) ++j;
      if (j < plain.size() && (plain[j] == ']' || plain[j] == '}')) continue;
    }
    cleaned += plain[i];
  }
  if (trimmed(cleaned).empty()) return true;
  return !nlohmann::json::parse(cleaned, nullptr, false).is_discarded();
}

SwitcherController* switcherOf(SimulatedProgram& program) {
  return program.isRunning() ? program.app()->delegate().switcher() : nullptr;
}

std::string describe(const SwitchableItem& item) {
  return item.id + " \"" + item.title + "\"";
}

}  // namespace

Invariants::Invariants(SimulatedProgram& program) : program_(program) {
  program_.afterSlice = [this] { noteFront(); };
}

std::vector<std::string> Invariants::names() {
  return {"lists-what-exists",  "keys-go-where-aimed", "shown-exists", "last-choice-wins",
          "files-with-consent", "settings-survive",    "one-owner",    "budgets"};
}

Invariants::Files Invariants::readFiles() const {
  return {read(World::zshrc(program_.home())), read(World::keybindings(program_.home()))};
}

nlohmann::json Invariants::consent() const {
  if (!program_.isRunning()) return nullptr;
  const Preferences& p = *program_.app()->services().preferences;
  return {p.terminalShellIntegrationAsked.get(), p.terminalShellIntegrationAllowed.get(),
          p.vscodeTerminalKeysAsked.get(), p.vscodeTerminalKeysAllowed.get()};
}

nlohmann::json Invariants::keptBySystem() const {
  sim::SimDesktop& d = program_.desktop();
  nlohmann::json automation = nlohmann::json::object();
  for (const auto& [bundle, status] : d.privacy.automation) automation[bundle] = status;
  return {{"accessibility", d.accessibilityTrusted},
          {"inputMonitoring", d.privacy.listenEvent == platform::ListenEventAccess::granted},
          {"screenRecording", d.privacy.screenCapture},
          {"automation", automation},
          {"microphoneMuted", d.microphone().muted}};
}

nlohmann::json Invariants::settings() const {
  if (!program_.isRunning()) return nullptr;
  const Preferences& p = *program_.app()->services().preferences;
  nlohmann::json s;
  s["universalTabLimit"] = p.universalTabLimit.get();
  s["perWindowTabLimit"] = p.perWindowTabLimit.get();
  s["includePrivateTabs"] = p.includePrivateTabs.get();
  s["hotkeyMode"] = storedForm(p.hotkeyMode.get());
  s["hudGlassStyle"] = storedForm(p.hudGlassStyle.get());
  s["switcherEnabled"] = p.switcherEnabled.get();
  s["hasCompletedOnboarding"] = p.hasCompletedOnboarding.get();
  s["showThumbnails"] = p.showThumbnails.get();
  s["hudSizePreset"] = storedForm(p.hudSizePreset.get());
  s["excludedBundleIDs"] = p.excludedBundleIDs.get();
  s["micMuteHotkeyEnabled"] = p.micMuteHotkeyEnabled.get();
  s["terminalEditingKeysEnabled"] = p.terminalEditingKeysEnabled.get();
  s["terminalLineJumpEnabled"] = p.terminalLineJumpEnabled.get();
  s["terminalLineDeleteEnabled"] = p.terminalLineDeleteEnabled.get();
  s["terminalUndoRedoEnabled"] = p.terminalUndoRedoEnabled.get();
  s["terminalCharSelectEnabled"] = p.terminalCharSelectEnabled.get();
  s["terminalWordSelectEnabled"] = p.terminalWordSelectEnabled.get();
  s["terminalLineSelectEnabled"] = p.terminalLineSelectEnabled.get();
  s["terminalCutEnabled"] = p.terminalCutEnabled.get();
  s["terminalMouseSelectEnabled"] = p.terminalMouseSelectEnabled.get();
  s["terminalShellIntegrationAllowed"] = p.terminalShellIntegrationAllowed.get();
  s["terminalShellIntegrationAsked"] = p.terminalShellIntegrationAsked.get();
  s["vscodeTerminalKeysAllowed"] = p.vscodeTerminalKeysAllowed.get();
  s["vscodeTerminalKeysAsked"] = p.vscodeTerminalKeysAsked.get();
  s["dockPreviewsEnabled"] = p.dockPreviewsEnabled.get();
  s["dockClickActions"] = p.dockClickActions.get();
  s["dragTabsBetweenWindows"] = p.dragTabsBetweenWindows.get();
  return s;
}

Invariants::Before Invariants::before(const Step& step) {
  Before b;
  b.begun = begun_++;
  b.running = program_.isRunning();
  SwitcherController* sw = switcherOf(program_);
  b.chordOpen = sw && sw->session();
  if (sw && sw->session()) {
    b.chordGeneration = sw->generation();
    for (const SwitchableItem& item : *sw->session())
      if (item.isWindow()) b.chordWindows.insert(*item.windowNumber);
  }
  if (sw && sw->session() && sw->index() < sw->session()->size()) {
    b.selected = (*sw->session())[sw->index()];
    if (step.verb == "release-control") b.chosen = b.selected;
  }
  if (chord_) {
    b.chordFront = chord_->frontPid;
    if (step.verb == "tap-off") chord_->tapSwitchedOff = true;
    b.tapSwitchedOffInChord = chord_->tapSwitchedOff;
  }
  b.files = lastFiles_ ? *lastFiles_ : readFiles();
  b.consent = consent();
  if (b.running) b.settings = settings();
  sim::SimDesktop& d = program_.desktop();
  b.frontPid = d.frontmostPid();
  b.ownFront = b.frontPid && *b.frontPid == d.selfPid();
  b.questionsAsked = d.application().alertsShown.size();
  b.reached = d.input().reachedFrontApplication.size();
  b.typedWithModifiers = program_.heldModifiers() & (Qt::ControlModifier | Qt::AltModifier);
  b.menuOpen = program_.view() && program_.view()->openMenu();
  // The set-up holds the keyboard while it drives a browser: keys then reach nobody, on purpose.
  if (b.running)
    if (EventTap* tap = program_.app()->delegate().eventTap()) b.inputLocked = tap->isInputLocked();
  b.secureInput = d.secureInput.enabled;
  for (const auto& own : d.application().windows()) b.ownWindows.insert(own.number);
  b.pointerOnDock = d.dockIfMade() && d.dock().itemAt(d.pointer());
  // How long the pointer has been off the Dock's icons: the Dock moving its icons away from a
  // pointer that stays is no move the hover can see, and a person does not leave in a blink.
  if (b.pointerOnDock)
    offDockSince_.reset();
  else if (!offDockSince_)
    offDockSince_ = d.loop().uptime();
  b.offDockFor = offDockSince_ ? d.loop().uptime() - *offDockSince_ : 0.0;
  b.kept = keptBySystem();
  // A change of the microphone the person set to happen once the program has quit happens at the
  // restart: the state after it is the person's choice, not one the system kept.
  if (program_.desktop().microphoneOnceQuit) b.kept.erase("microphoneMuted");
  b.systemSwitcher = d.symbolicHotKeys().isEnabled(1) || d.symbolicHotKeys().isEnabled(2);
  return b;
}

std::vector<Violation> Invariants::after(const Step& step, const Before& b) {
  std::vector<Violation> broken;
  auto keep = [&](std::optional<Violation> v) {
    if (v) broken.push_back(std::move(*v));
  };
  noteFront();
  // Steps that ran inside this one (answering a question it made the program ask) did what
  // changed meanwhile: what this step alone did cannot be told apart.
  const bool nested = begun_ != b.begun + 1;
  Before latest = b;
  if (nested || editsFiles(step)) latest.files = lastFiles_ ? *lastFiles_ : b.files;
  keep(checkFiles(step, latest));
  if (!nested) noteTakenOut(step, b);
  keep(checkChord());
  keep(checkBudgets());
  keep(checkShown());
  keep(checkHealthLog(b));
  keep(checkOwner(step, b));
  if (!nested) {
    for (auto check : {&Invariants::checkChoice, &Invariants::checkTyping, &Invariants::checkSettings,
                       &Invariants::checkChordKeys, &Invariants::checkDockHover})
      keep((this->*check)(step, b));
  }
  // What reached the applications was looked at; it is not kept for ever (a step under way below
  // a question still looks at it).
  if (!program_.isAskingModally()) program_.desktop().input().reachedFrontApplication.clear();
  return broken;
}

// ---- the switcher's list ------------------------------------------------------------------------

void Invariants::noteFront() {
  sim::SimDesktop& d = program_.desktop();
  if (desktopSeen_ != program_.desktopGeneration()) {
    // A new desktop (the whole program started again): its windows are new ones.
    desktopSeen_ = program_.desktopGeneration();
    listedWindows_.clear();
    settledFront_.clear();
    front_.reset();
    choice_.reset();
    chord_.reset();
  }
  const double now = d.loop().uptime();
  std::optional<std::int64_t> front;
  // The program watches the front window while it runs and Accessibility answers it; not while a
  // chord is open, nor while a modal question of its own holds its loop.
  SwitcherController* sw = switcherOf(program_);
  const bool watching =
      program_.isRunning() && d.accessibilityTrusted && !(sw && sw->session()) && !program_.isAskingModally();
  if (auto pid = d.frontmostPid(); pid && watching)
    for (auto number : d.windowsOf(*pid))
      if (const sim::SimWindow* w = std::as_const(d).window(number); w && w->layer == 0 && d.isOnScreen(*w)) {
        // Only a window big enough to be a real one counts as seen in front.
        if (w->bounds.width >= WindowList::kMinWidth && w->bounds.height >= WindowList::kMinHeight)
          front = number;
        break;
      }
  const bool watched = watching_;
  watching_ = watching;
  // A window that shrinks below a real window's size leaves the program's inventory for good (it
  // comes back when it is used again): it is no longer one the switcher owes the person.
  auto tooSmall = [&](std::int64_t number) {
    const sim::SimWindow* w = std::as_const(d).window(number);
    return w && (w->bounds.width < WindowList::kMinWidth || w->bounds.height < WindowList::kMinHeight);
  };
  std::erase_if(settledFront_, tooSmall);
  std::erase_if(listedWindows_, [&](const auto& entry) { return tooSmall(entry.first); });
  if (front == front_) return;
  // Time in front counts while the program watched it: a window left in front while it was not
  // running, or while a chord was open, was never seen there.
  if (front_ && watched && now - frontAt_ >= kSettledInFront) settledFront_.insert(*front_);
  front_ = front;
  frontAt_ = now;
}

void Invariants::noteTakenOut(const Step& step, const Before& b) {
  if (!b.chordOpen || (step.verb != "key" && step.verb != "click-hud")) return;
  SwitcherController* sw = switcherOf(program_);
  if (!sw || !sw->session() || sw->generation() != b.chordGeneration) return;
  std::set<std::int64_t> left = b.chordWindows;
  for (const SwitchableItem& item : *sw->session())
    if (item.isWindow()) left.erase(*item.windowNumber);
  if (left.empty()) return;
  // The chord was noted as it began, after the step that opened it.
  if (chord_ && chord_->generation == b.chordGeneration) chord_->takenOut.merge(left);
}

std::optional<Violation> Invariants::checkChord() {
  SwitcherController* sw = switcherOf(program_);
  if (!sw || !sw->session()) {
    chord_.reset();
    return std::nullopt;
  }
  sim::SimDesktop& d = program_.desktop();
  if (!chord_ || chord_->generation != sw->generation()) {
    chord_ = Chord{.generation = sw->generation(), .frontPid = d.frontmostPid()};
    for (const sim::SimApp* app : d.apps()) {
      chord_->pids.insert(app->pid);
      for (auto number : d.windowsOf(app->pid)) chord_->windows.insert(number);
    }
  }
  if (chord_->checked || !sw->isHUDShown()) return std::nullopt;
  chord_->checked = true;

  const auto& items = *sw->session();
  std::set<std::int64_t> listed;
  for (const SwitchableItem& item : items) {
    if (item.isWindow()) {
      listed.insert(*item.windowNumber);
      if (!chord_->windows.contains(*item.windowNumber))
        return Violation{"lists-what-exists",
                         "the switcher lists a window that was gone when the chord began: " + describe(item)};
    } else if (item.kind == ItemKind::app && item.pid && !chord_->pids.contains(*item.pid)) {
      return Violation{
          "lists-what-exists",
          "the switcher lists an application that was gone when the chord began: " + describe(item)};
    }
  }
  // A window the person could switch to and saw listed before, or had in front a while, is
  // listed while it lasts (browsers and terminals list their tabs in its place).
  const Preferences& prefs = *program_.app()->services().preferences;
  const auto& excluded = prefs.excludedBundleIDs.get();
  auto switchable = [&](std::int64_t number) -> const sim::SimWindow* {
    const sim::SimWindow* w = std::as_const(d).window(number);
    if (!w || w->layer != 0 || !chord_->windows.contains(number)) return nullptr;
    // Smaller than a window anyone switches to (a palette, a strip): never listed.
    if (w->bounds.width < WindowList::kMinWidth || w->bounds.height < WindowList::kMinHeight) return nullptr;
    const sim::SimApp* owner = std::as_const(d).app(w->owner);
    if (!owner || owner->terminated || !owner->bundleID || owner->axUnresponsive) return nullptr;
    if (owner->activationPolicy != platform::ActivationPolicy::Regular) return nullptr;
    if (browsers::fromBundleID(*owner->bundleID)) return nullptr;
    if (std::find(excluded.begin(), excluded.end(), *owner->bundleID) != excluded.end()) return nullptr;
    return w;
  };
  if (d.accessibilityTrusted) {
    for (const auto& [number, id] : listedWindows_)
      if (switchable(number) && !listed.contains(number) && !chord_->takenOut.contains(number))
        return Violation{"lists-what-exists",
                         "a window listed at the last chord and still open is missing: " + id};
    for (const auto number : settledFront_)
      if (switchable(number) && !listed.contains(number) && !chord_->takenOut.contains(number))
        return Violation{"lists-what-exists", "a window that was in front for " +
                                                  std::to_string(static_cast<int>(kSettledInFront)) +
                                                  " s and is still open is missing: window " +
                                                  std::to_string(number) + " \"" +
                                                  std::as_const(d).window(number)->title.value_or("") + "\""};
  }
  listedWindows_.clear();
  for (const SwitchableItem& item : items)
    if (item.isWindow()) listedWindows_[*item.windowNumber] = describe(item);
  // Only windows still open are remembered.
  std::erase_if(settledFront_, [&](std::int64_t number) { return !std::as_const(d).window(number); });
  return std::nullopt;
}

// ---- the person's last choice -------------------------------------------------------------------

std::optional<Violation> Invariants::checkChoice(const Step& step, const Before& b) {
  SwitcherController* sw = switcherOf(program_);
  if (step.verb == "release-control" && b.chosen && !(sw && sw->session()) && !b.tapSwitchedOffInChord) {
    choice_ = Choice{*b.chosen, program_.desktop().loop().uptime(), b.questionsAsked};
    return std::nullopt;
  }
  // Escape in the chord is the choice to stay where the person was when it began.
  if (Vocabulary::keyOf(step) == "escape" && b.chordOpen && b.chordFront && !(sw && sw->session()) &&
      !b.tapSwitchedOffInChord) {
    // Where the person was: where the chord began, unless another application came forward on
    // its own meanwhile (Escape brings nothing forward); the program's own coming forward is not
    // the person's place.
    if (!b.frontPid) return std::nullopt;  // its application hid or quit meanwhile: nowhere to stay
    SwitchableItem stay;
    const bool movedOnItsOwn = b.frontPid && !b.ownFront && b.frontPid != b.chordFront;
    stay.pid = static_cast<platform::Pid>(movedOnItsOwn ? *b.frontPid : *b.chordFront);
    stay.id = movedOnItsOwn ? "the application that came forward during the chord"
                            : "the application in front when the chord began";
    choice_ = Choice{stay, program_.desktop().loop().uptime(), b.questionsAsked};
    return std::nullopt;
  }
  // A question of the program comes in front of whatever was chosen: it is a new event, not the
  // choice's late completion.
  if (!keepsTheFront(step.verb) || !program_.isRunning() || program_.isAskingModally()) {
    choice_.reset();
    return std::nullopt;
  }
  if (!choice_) return std::nullopt;
  sim::SimDesktop& d = program_.desktop();
  if (d.loop().uptime() - choice_->at < kChoiceSettles) return std::nullopt;
  const Choice made = *choice_;
  choice_.reset();
  if (d.isAsleep() || d.isScreenLocked() || d.secureInput.enabled) return std::nullopt;
  const SwitchableItem& item = made.item;
  platform::Pid pid = item.pid.value_or(0);
  if (item.isWindow()) {
    const sim::SimWindow* w = std::as_const(d).window(*item.windowNumber);
    if (!w) return std::nullopt;
    pid = w->owner;
  }
  if (item.kind == ItemKind::tab) return std::nullopt;
  const sim::SimApp* app = std::as_const(d).app(pid);
  if (!app || app->terminated || app->axUnresponsive || d.refusesActivation.contains(pid))
    return std::nullopt;
  // A question the program put after the choice and that is still up brought the program
  // forward, as a modal one does: the floating consent question, held back while the chord was
  // open, comes once it ended.
  if (d.frontmostPid() == d.selfPid() && d.application().hasOpenAlert() &&
      d.application().alertsShown.size() > made.questionsAsked)
    return std::nullopt;
  if (d.frontmostPid() != pid)
    return Violation{"last-choice-wins", "chose " + describe(item) + " but " +
                                             (d.frontmostPid() ? "pid " + std::to_string(*d.frontmostPid())
                                                               : std::string("nothing")) +
                                             " is in front"};
  if (item.isWindow() && d.accessibilityTrusted) {
    for (auto number : d.windowsOf(pid)) {
      const sim::SimWindow* w = std::as_const(d).window(number);
      if (!w || w->layer != 0 || !d.isOnScreen(*w)) continue;
      if (number != *item.windowNumber)
        return Violation{"last-choice-wins", "chose " + describe(item) + " but its application's window " +
                                                 std::to_string(number) + " \"" + w->title.value_or("") +
                                                 "\" is in front"};
      break;
    }
  }
  return std::nullopt;
}

// ---- keys ---------------------------------------------------------------------------------------

std::optional<Violation> Invariants::checkTyping(const Step& step, const Before& b) {
  if (step.verb != "type" && step.verb != "key") return std::nullopt;
  if (!b.running || b.chordOpen || b.ownFront || !b.frontPid) return std::nullopt;
  sim::SimDesktop& d = program_.desktop();
  // Typed into another application: no question of the program was answered by it.
  if (program_.isRunning() && consent() != b.consent)
    return Violation{"keys-go-where-aimed", "a key typed into pid " + std::to_string(*b.frontPid) +
                                                " answered one of the program's questions: " +
                                                b.consent.dump() + " became " + consent().dump()};
  // Text reaches an application as text only without Command or Option held, and not while a menu
  // the person opened has the keyboard.
  if (step.verb != "type" || b.typedWithModifiers || b.menuOpen || b.inputLocked || d.secureInput.enabled ||
      d.frontmostPid() != b.frontPid || d.isScreenLocked() || d.isAsleep())
    return std::nullopt;
  const auto& reached = d.input().reachedFrontApplication;
  const bool typed =
      std::any_of(reached.begin() + static_cast<std::ptrdiff_t>(std::min(b.reached, reached.size())),
                  reached.end(), [](const auto& e) { return !e.text.empty(); });
  if (!typed)
    return Violation{"keys-go-where-aimed",
                     "text typed with pid " + std::to_string(*b.frontPid) + " in front never reached it"};
  return std::nullopt;
}

// ---- the user's files and settings --------------------------------------------------------------

bool Invariants::editsFiles(const Step& step) {
  return step.verb == "edit-zshrc" || step.verb == "edit-keybindings";
}

void Invariants::performed(const Step& step) {
  if (editsFiles(step)) lastFiles_ = readFiles();
}

std::optional<Violation> Invariants::checkFiles(const Step& step, const Before& b) {
  const Files now = readFiles();
  lastFiles_ = now;
  const nlohmann::json agreed = consent();
  struct File {
    const char* name;
    const std::optional<std::string>& before;
    const std::optional<std::string>& after;
    const char* opening;
    const char* closing;
    bool allowed;
  };
  const bool running = program_.isRunning();
  const Preferences* prefs = running ? program_.app()->services().preferences : nullptr;
  const File files[] = {
      {"~/.zshrc", b.files.zshrc, now.zshrc, TerminalIntegrationInstaller::kOpeningFence,
       TerminalIntegrationInstaller::kClosingFence,
       prefs && prefs->terminalShellIntegrationAllowed.get() && prefs->terminalEditingKeysEnabled.get()},
      {"keybindings.json", b.files.keybindings, now.keybindings, VSCodeKeybindingsInstaller::kOpeningMarker,
       VSCodeKeybindingsInstaller::kClosingMarker,
       prefs && prefs->vscodeTerminalKeysAllowed.get() && prefs->terminalEditingKeysEnabled.get()},
  };
  for (const File& f : files) {
    if (f.before == f.after) continue;
    const Lines before = linesOf(f.before.value_or(""), f.opening, f.closing);
    const Lines after = linesOf(f.after.value_or(""), f.opening, f.closing);
    // Taking the block out is always the program's to do; putting it in or changing it needs a yes.
    const bool removal = before.hasBlock && !after.hasBlock;
    if (!removal && !f.allowed)
      return Violation{"files-with-consent", std::string(f.name) + " changed without the person's yes"};
    for (const auto& line : before.own)
      if (after.own.count(line) < before.own.count(line))
        return Violation{"files-with-consent",
                         std::string(f.name) + " lost a line of the user's: \"" + line + "\""};
    if (std::string(f.name) == "keybindings.json" && f.before && readsAsKeybindings(*f.before) && f.after &&
        !readsAsKeybindings(*f.after))
      return Violation{"files-with-consent", "keybindings.json no longer reads as a keybindings file"};
  }
  return std::nullopt;
}

std::optional<Violation> Invariants::checkSettings(const Step& step, const Before& b) {
  if (step.verb != "relaunch" || !program_.isRunning()) return std::nullopt;
  // The simulated Mac keeps its grants and its microphone, whether the program ran or not.
  const nlohmann::json kept = keptBySystem();
  for (const auto& [key, value] : b.kept.items())
    if (kept.value(key, nlohmann::json()) != value)
      return Violation{"settings-survive", "the simulated Mac's " + key + " was " + value.dump() +
                                               " and is " + kept.value(key, nlohmann::json()).dump() +
                                               " after a restart"};
  if (!b.running) return std::nullopt;
  const nlohmann::json now = settings();
  for (const auto& [key, value] : b.settings.items())
    if (now.value(key, nlohmann::json()) != value)
      return Violation{"settings-survive", "\"" + key + "\" was " + value.dump() + " and is " +
                                               now.value(key, nlohmann::json()).dump() +
                                               " after the program started again"};
  return std::nullopt;
}

// ---- Command-Tab and budgets --------------------------------------------------------------------

std::optional<Violation> Invariants::checkOwner(const Step& step, const Before& b) {
  if (program_.isRunning()) {
    // While it runs, the program owns the system's Command-Tab exactly while its tap runs with the
    // switcher on and Command-Tab as its chord; a change of any of these settles within the tap's
    // watchdog period.
    sim::SimDesktop& d = program_.desktop();
    const Preferences& prefs = *program_.app()->services().preferences;
    EventTap* tap = program_.app()->delegate().eventTap();
    const bool shouldOwn = tap && tap->hasTap() && prefs.switcherEnabled.get() &&
                           prefs.hotkeyMode.get() == HotkeyMode::commandTab;
    const bool owns = !d.symbolicHotKeys().isEnabled(1) && !d.symbolicHotKeys().isEnabled(2);
    const double now = d.loop().uptime();
    if (owns == shouldOwn || program_.isAskingModally()) {
      wrongOwnerSince_.reset();
    } else if (!wrongOwnerSince_) {
      wrongOwnerSince_ = now;
    } else if (now - *wrongOwnerSince_ > kOwnerSettles) {
      wrongOwnerSince_.reset();
      return Violation{
          "one-owner",
          std::string(owns ? "the system's Command-Tab stays off" : "the system's Command-Tab stays on") +
              " although the program " + (shouldOwn ? "should own" : "should not own") + " it (switcher " +
              (prefs.switcherEnabled.get() ? "on" : "off") + ", tap " +
              (tap && tap->hasTap() ? "running" : "not running") + ")"};
    }
    return std::nullopt;
  }
  wrongOwnerSince_.reset();
  if (!b.running) return std::nullopt;
  auto& keys = program_.desktop().symbolicHotKeys();
  if (!keys.isEnabled(1) || !keys.isEnabled(2))
    return Violation{"one-owner", "the program ended (" + step.verb + ") without handing Command-Tab back"};
  return std::nullopt;
}

std::optional<Violation> Invariants::checkBudgets() {
  if (program_.loop().pendingTimers() > kMostTimers)
    return Violation{"budgets",
                     std::to_string(program_.loop().pendingTimers()) + " timers pending on the loop"};
  if (!program_.isRunning()) return std::nullopt;
  const ThumbnailStore& pictures = *program_.app()->services().thumbnails;
  if (pictures.pixelBytes() > ThumbnailStore::kByteBudget)
    return Violation{"budgets", "the window pictures hold " + std::to_string(pictures.pixelBytes()) +
                                    " bytes, over their budget of " +
                                    std::to_string(ThumbnailStore::kByteBudget)};
  return std::nullopt;
}

}  // namespace velvix::simulation

namespace velvix::simulation {

// ---- what is shown ------------------------------------------------------------------------------

std::optional<Violation> Invariants::checkShown() {
  if (!program_.isRunning()) return std::nullopt;
  sim::SimDesktop& d = program_.desktop();
  SwitcherController* sw = switcherOf(program_);
  if (sw && sw->isHUDShown()) {
    // Over a screen that is locked or asleep nothing of the desktop is shown.
    if (d.isScreenLocked() || d.isAsleep())
      return Violation{"shown-exists", std::string("the switcher is shown over a ") +
                                           (d.isAsleep() ? "sleeping" : "locked") + " screen"};
    if (auto frame = sw->hud().panelFrame()) {
      bool onADisplay = false;
      for (const sim::SimDisplay& display : std::as_const(d).displays())
        onADisplay = onADisplay || (frame->x >= display.frame.x - 0.5 && frame->y >= display.frame.y - 0.5 &&
                                    frame->maxX() <= display.frame.maxX() + 0.5 &&
                                    frame->maxY() <= display.frame.maxY() + 0.5);
      if (!onADisplay)
        return Violation{"shown-exists", "the switcher's panel at " + std::to_string(frame->x) + "," +
                                             std::to_string(frame->y) + " " + std::to_string(frame->width) +
                                             "x" + std::to_string(frame->height) +
                                             " reaches past every display"};
    }
  }
  // The program's other panels are placed by where a Dock icon, a window or the pointer was: on a
  // display that went away since, a person sees none of them.
  auto shownOnNoDisplay = [&](const char* what, bool visible,
                              std::optional<Rect> frame) -> std::optional<Violation> {
    if (!visible || !frame) return std::nullopt;
    for (const sim::SimDisplay& display : std::as_const(d).displays())
      if (display.frame.intersects(*frame)) return std::nullopt;
    return Violation{"shown-exists", std::string(what) + " at " + std::to_string(frame->x) + "," +
                                         std::to_string(frame->y) + " lies on no display"};
  };
  const VelvixApp& app = *program_.app();
  const MicFeedbackHUD* mic = program_.app()->services().micHUD;
  for (auto broken :
       {shownOnNoDisplay("the Dock's cards", app.dockCards().isVisible(), app.dockCards().frame()),
        shownOnNoDisplay("the window peek", app.windowPeek().isVisible(), app.windowPeek().frame()),
        shownOnNoDisplay("the microphone overlay", mic && mic->isVisible(),
                         mic ? mic->frame() : std::nullopt)})
    if (broken) return broken;
  // A Dock card of a window that is gone.
  if (qt::SimDesktopView* view = program_.view()) {
    const QString prefix = "velvix.dock.title.";
    for (QWidget* title : view->findChildren<QWidget*>()) {
      if (!title->objectName().startsWith(prefix) || !title->isVisibleTo(view)) continue;
      const std::int64_t number = title->objectName().mid(prefix.size()).toLongLong();
      if (!std::as_const(d).window(number))
        return Violation{"shown-exists",
                         "a Dock card shows window " + std::to_string(number) + ", which is gone"};
    }
  }
  return std::nullopt;
}

// ---- the health log -----------------------------------------------------------------------------

std::optional<Violation> Invariants::checkHealthLog(const Before& b) {
  if (!program_.isRunning()) return std::nullopt;
  Services& services = program_.app()->services();
  services.log->flush();
  const std::filesystem::path file = services.log->healthPath();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  // Each run of the program writes on where the last one ended; a log that rolled over is read from
  // its start.
  if (size < healthRead_) healthRead_ = 0;
  if (size == healthRead_) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(healthRead_));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  healthRead_ += text.size();
  sim::SimDesktop& d = program_.desktop();
  const bool secureNow = d.secureInput.enabled;
  const bool systemNow = d.symbolicHotKeys().isEnabled(1) || d.symbolicHotKeys().isEnabled(2);
  // A claim about a state holds when the state was so at the step's start or at its end.
  auto was = [](bool before, bool now, bool claimed) { return before == claimed || now == claimed; };
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto says = [&](const char* words) { return line.find(words) != std::string::npos; };
    auto untrue = [&](const std::string& why) {
      return Violation{"health-log-true", "the health log says \"" + line + "\" but " + why};
    };
    if (says("⌘TAB MISSED")) {
      if (says("since the system ⌘Tab was ON") && !was(b.systemSwitcher, systemNow, true))
        return untrue("the system's Command-Tab was off");
      if (says("since the system ⌘Tab was off") && !was(b.systemSwitcher, systemNow, false))
        return untrue("the system's Command-Tab was on");
      if (says("(secure input on") && !was(b.secureInput, secureNow, true))
        return untrue("secure input was off");
      if (says("(secure input off") && !was(b.secureInput, secureNow, false))
        return untrue("secure input was on");
    } else if (says("⌘Tab can reach the native switcher") && !was(b.systemSwitcher, systemNow, true)) {
      return untrue("the system's Command-Tab was off, so nothing could reach the native switcher");
    } else if (says("secure input ON (held by") && !was(b.secureInput, secureNow, true)) {
      return untrue("secure input was off");
    } else if (says("] secure input off") || line.ends_with(" secure input off")) {
      if (!was(b.secureInput, secureNow, false)) return untrue("secure input was on");
    } else if (says("unseen by the tap (secure input on") && !was(b.secureInput, secureNow, true)) {
      return untrue("secure input was off");
    }
  }
  return std::nullopt;
}

}  // namespace velvix::simulation

namespace velvix::simulation {

// ---- keys in the chord, and the Dock's cards -----------------------------------------------------

std::optional<Violation> Invariants::checkChordKeys(const Step& step, const Before& b) {
  // Command-W in the chord closes the selected entry, and nothing of the program's own besides.
  if (!b.chordOpen || Vocabulary::keyOf(step) != "w" || !b.typedWithModifiers || !b.running)
    return std::nullopt;
  std::set<std::int64_t> now;
  for (const auto& own : program_.desktop().application().windows()) now.insert(own.number);
  for (std::int64_t number : b.ownWindows)
    if (!now.contains(number) && !(b.selected && b.selected->windowNumber == number))
      return Violation{"keys-go-where-aimed", "Command-W in the chord closed the program's window " +
                                                  std::to_string(number) +
                                                  ", which was not the selected entry" +
                                                  (b.selected ? " (" + describe(*b.selected) + ")" : "")};
  return std::nullopt;
}

std::optional<Violation> Invariants::checkDockHover(const Step& step, const Before& b) {
  // The pointer came onto an application's Dock icon from off the Dock and rested there: its cards
  // come up, whatever was clicked before.
  if (step.verb != "hover-dock" || b.pointerOnDock || b.offDockFor < kLeftTheDock || step.pause < 1.0 ||
      !program_.isRunning() || program_.isAskingModally() || b.inputLocked)
    return std::nullopt;
  // The set-up driving a browser holds the pointer too.
  if (EventTap* tap = program_.app()->delegate().eventTap(); tap && tap->isInputLocked()) return std::nullopt;
  sim::SimDesktop& d = program_.desktop();
  if (!d.dockIfMade() || d.isAsleep() || d.isScreenLocked() || !d.accessibilityTrusted ||
      !d.privacy.screenCapture)
    return std::nullopt;
  SwitcherController* sw = switcherOf(program_);
  if ((sw && sw->session()) || (program_.view() && program_.view()->openMenu())) return std::nullopt;
  const Preferences& prefs = *program_.app()->services().preferences;
  if (!prefs.dockPreviewsEnabled.get() || !prefs.showThumbnails.get()) return std::nullopt;
  const sim::SimDockItem* icon = d.dock().itemAt(d.pointer());
  if (!icon || icon->kind != sim::SimDockItem::Kind::application || !icon->url) return std::nullopt;
  // The running application the icon stands for, with a window on the screen.
  const sim::SimApp* owner = nullptr;
  for (const sim::SimApp* app : d.apps())
    if (app->bundlePath && icon->url->find(*app->bundlePath) != std::string::npos && !app->terminated &&
        app->pid != d.selfPid())
      owner = app;
  if (!owner || owner->axUnresponsive) return std::nullopt;
  bool shown = false;
  for (auto number : d.windowsOf(owner->pid))
    if (const sim::SimWindow* w = std::as_const(d).window(number); w && w->layer == 0 && d.isOnScreen(*w) &&
                                                                   w->bounds.width >= WindowList::kMinWidth &&
                                                                   w->bounds.height >= WindowList::kMinHeight)
      shown = true;  // a window of a real window's size: a strip or a speck has no card
  if (!shown) return std::nullopt;
  if (!program_.app()->dockCards().isVisible())
    return Violation{"shown-exists", "the pointer rests on " + icon->title +
                                         "'s Dock icon, come from off the Dock " +
                                         std::to_string(step.pause) + " s ago, and its cards are not shown"};
  return std::nullopt;
}

}  // namespace velvix::simulation
