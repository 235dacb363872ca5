/*
 * Holds the table of verbs a simulated person can perform, each with how many choices it draws, a
 * weight read from the program's current state and an action on the SimulatedProgram. draw takes a
 * snapshot of that state (held modifiers, switcher session and HUD, a visible alert), weighs every
 * verb, picks one at random in proportion, and then adds its choices and a pause. perform looks
 * the verb up by name and runs its action, which picks among what exists at that moment, so a step
 * still acts after earlier steps were dropped. nextTitle_ is a counter shared by the actions, so
 * titles, aliases and URLs differ within a run.
 */
#include "Simulation/Vocabulary.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include "App/AppDelegate.hpp"
#include "App/VelvixApp.hpp"
#include "Core/Services.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Qt/SimScreenLayer.hpp"
#include "Platform/Qt/SimWindowPainter.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Simulated/SimExtensionsPage.hpp"
#include "Platform/Simulated/SimInput.hpp"
#include "Simulation/SimulatedProgram.hpp"
#include "Simulation/World.hpp"
#include "UI/HUD/HUDController.hpp"

namespace velvix::simulation {

namespace {

using platform::Pid;

// What the weights look at.
struct State {
  // When false, the keyboard and pointer verbs weigh zero and relaunch weighs 20, so a stopped
  // program is soon started again.
  bool running = false;
  bool control = false, shift = false, alt = false;
  bool chordOpen = false;
  bool hudShown = false;
  bool alertShown = false;
};

struct Verb {
  const char* name;
  // choices is how many fractions draw adds to the step, and the action reads them by index. A
  // weight of zero means the verb is never drawn in that state.
  int choices;
  std::function<double(const State&)> weight;
  std::function<void(SimulatedProgram&, const Step&, int& nextTitle)> act;
};

double always(double w, const State&) {
  return w;
}

// ---- a person's keys ----------------------------------------------------------------------------

void tap(SimulatedProgram& p, Qt::Key key, const std::string& text = "") {
  // Both events carry the same text, as one keystroke would.
  p.keyPress(key, text);
  p.keyRelease(key, text);
}

// The key that types a character on the window's keyboard, and whether it needs Shift.
std::optional<Qt::Key> keyFor(char c) {
  // Letters and digits are found by offset: 'c' gives Key_A + 2. Characters not listed here get no
  // key and are skipped by typeText.
  if (c >= 'a' && c <= 'z') return static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
  if (c >= '0' && c <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
  switch (c) {
    case ' ':
      return Qt::Key_Space;
    case '.':
      return Qt::Key_Period;
    case '/':
      return Qt::Key_Slash;
    case '-':
      return Qt::Key_Minus;
    case '~':
      return Qt::Key_AsciiTilde;
    default:
      return std::nullopt;
  }
}

void typeText(SimulatedProgram& p, const std::string& text) {
  // While Control or Alt is held, keys go out with no text, so the program sees them as part of a
  // chord rather than as typed characters.
  const bool plain = !(p.heldModifiers() & (Qt::ControlModifier | Qt::AltModifier));
  for (char c : text)
    if (auto key = keyFor(c)) tap(p, *key, plain ? std::string(1, c) : std::string());
}

const std::vector<std::string>& words() {
  static const std::vector<std::string> list{"ls",         "echo hi",      "git status", "hello", "make",
                                             "cd ~/notes", "vim todo.txt", "exit",       "x",     "top"};
  return list;
}

struct NamedKey {
  Qt::Key key;
  const char* text;
};
const std::vector<NamedKey>& keys() {
  // Escape and Return are each listed twice among the 25 entries, so a key step lands on each of
  // them 2 times in 25.
  static const std::vector<NamedKey> list{
      {Qt::Key_W, "w"},       {Qt::Key_Q, "q"},        {Qt::Key_A, "a"},     {Qt::Key_H, "h"},
      {Qt::Key_M, "m"},       {Qt::Key_Z, "z"},        {Qt::Key_X, "x"},     {Qt::Key_C, "c"},
      {Qt::Key_V, "v"},       {Qt::Key_S, "s"},        {Qt::Key_Comma, ","}, {Qt::Key_Escape, ""},
      {Qt::Key_Return, "\r"}, {Qt::Key_Backspace, ""}, {Qt::Key_Space, " "}, {Qt::Key_Delete, ""},
      {Qt::Key_Home, ""},     {Qt::Key_End, ""},       {Qt::Key_F2, ""},     {Qt::Key_F3, ""},
      {Qt::Key_F5, ""},       {Qt::Key_Left, ""},      {Qt::Key_Right, ""},  {Qt::Key_Escape, ""},
      {Qt::Key_Return, "\r"},
  };
  return list;
}

void pressKey(SimulatedProgram& p, const NamedKey& k) {
  const bool plain = !(p.heldModifiers() & (Qt::ControlModifier | Qt::AltModifier));
  std::string text = plain ? k.text : "";
  // Shift upper-cases only single letters: with Shift held, "w" goes out as "W", while "," and " "
  // stay as they are.
  if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0])) &&
      (p.heldModifiers() & Qt::ShiftModifier))
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  tap(p, k.key, text);
}

// ---- what a person can point at -----------------------------------------------------------------

Point inside(const Rect& r, double fx, double fy) {
  // The clamp keeps the point at least 2% inside each edge. For example, fx 0 on a rectangle at x
  // 100 that is 500 wide gives x 110.
  return {r.x + std::clamp(fx, 0.02, 0.98) * r.width, r.y + std::clamp(fy, 0.02, 0.98) * r.height};
}

// The program's widgets a click can change something with, in a stable order.
std::vector<QWidget*> controls(SimulatedProgram& p) {
  // A depth-first walk in children() order, so the same widgets come out in the same order and a
  // choice picks the same one again. A hidden widget is skipped along with all it holds. A
  // disabled one is left out but still searched.
  std::vector<QWidget*> found;
  qt::SimDesktopView* view = p.view();
  if (!view) return found;
  std::function<void(QWidget*)> walk = [&](QWidget* w) {
    for (QObject* child : w->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (!widget || !widget->isVisible()) continue;
      if (widget->isEnabled() &&
          (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QAbstractItemView*>(widget)))
        found.push_back(widget);
      walk(widget);
    }
  };
  walk(&view->screenLayer());
  return found;
}

// The program's panels shown on the screen, back to front.
std::vector<QWidget*> panels(SimulatedProgram& p) {
  std::vector<QWidget*> found;
  qt::SimDesktopView* view = p.view();
  if (!view) return found;
  // Only the screen layer's direct children count, and only those that are visible with a
  // non-empty size.
  for (QObject* child : view->screenLayer().children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible() && !w->size().isEmpty())
      found.push_back(w);
  return found;
}

bool alertShown(SimulatedProgram& p) {
  qt::SimDesktopView* view = p.view();
  if (!view) return false;
  // Any visible message box anywhere under the view counts. draw uses this to raise the weight of
  // key and click-control steps.
  for (QMessageBox* box : view->findChildren<QMessageBox*>())
    if (box->isVisible()) return true;
  return false;
}

SwitcherController* switcher(SimulatedProgram& p) {
  // Null while there is no app, so the callers leave the switcher state at its defaults.
  return p.app() ? p.app()->delegate().switcher() : nullptr;
}

void clickTitleButton(SimulatedProgram& p, const Rect& frame, int which) {
  using Button = qt::SimWindowPainter::TitleButton;
  // Scans the middle of the title bar one pixel at a time over at most the first 120 pixels. The
  // first x where titleButtonAt reports the button numbered `which` is clicked 2 pixels further
  // right, inside the button. If no such x is found, nothing is clicked.
  const double y = frame.y + qt::SimWindowPainter::kTitleBarHeight / 2;
  for (double x = frame.x; x < frame.x + 120 && x < frame.maxX(); x += 1) {
    const auto button = qt::SimWindowPainter::titleButtonAt(frame, {x, y});
    if (button && static_cast<int>(*button) == which) {
      p.click({x + 2, y});
      return;
    }
  }
}

// ---- the user's files as an editor leaves them --------------------------------------------------

std::string readAll(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, and each editing action below has a
  // case for that.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Saved the way editors save: a new file moved over the old one, or the old one truncated and
// written again in place.
void save(const std::filesystem::path& path, const std::string& text, bool inPlace) {
  // Parent folders are made first, so a file the program has not written yet can still be saved.
  std::filesystem::create_directories(path.parent_path());
  if (inPlace) {
    // This branch truncates and rewrites the same file, keeping its inode, while the other branch
    // puts a new file in its place. The count returned by write is not checked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
    return;
  }
  // The temporary sits in the same folder, so rename stays on one filesystem and replaces the
  // target in one step. std::filesystem::rename throws if it fails.
  const auto temporary = path.string() + ".editor-save";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::rename(temporary, path);
}

void editZshrc(SimulatedProgram& p, const Step& s, int& nextTitle) {
  const auto path = World::zshrc(p.home());
  std::string text = readAll(path);
  // There are four edits, chosen by choice 0. Choice 1 below then decides between an in-place save
  // and a replacing one, with even odds.
  switch (s.pick(0, 4)) {
    case 0:  // a line of the user's own at the end
      // A newline is added only when the file does not already end in one. For example, "a=1" with
      // nextTitle 7 becomes "a=1\nalias l7='ls -l'\n", and the counter moves to 8.
      text += (text.empty() || text.back() == '\n' ? "" : "\n") + std::string("alias l") +
              std::to_string(nextTitle++) + "='ls -l'\n";
      break;
    case 1: {  // every line indented, as a formatter might
      std::string out, line;
      std::istringstream in(text);
      while (std::getline(in, line)) out += (line.empty() ? "" : "  ") + line + "\n";
      text = out;
      break;
    }
    case 2: {  // line ends of another system
      std::string out;
      for (char c : text) {
        // A CR goes in only before an LF that lacks one, so a second pass changes nothing:
        // "a\nb\r\n" becomes "a\r\nb\r\n".
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
      }
      text = out;
      break;
    }
    default:  // a line of the user's own at the top
      text = "export EDITOR=vim\n" + text;
      break;
  }
  save(path, text, s.fraction(1) < 0.5);
}

// An editor's reindent: each line's leading spaces become tabs; what the lines hold stays.
std::string indentedWithTabs(const std::string& text) {
  std::string out;
  bool leading = true;
  for (char c : text) {
    if (c == '\n')
      leading = true;
    else if (c != ' ')
      leading = false;
    // Each leading space becomes one tab, so "    x" becomes four tabs then x. A tab or CR ends
    // the leading run, and spaces after the first other character are kept.
    out += leading && c == ' ' ? '\t' : c;
  }
  return out;
}

void editKeybindings(SimulatedProgram& p, const Step& s, int& nextTitle) {
  const auto path = World::keybindings(p.home());
  std::string text = readAll(path);
  // A missing or empty file, or one with no '[', is replaced by an empty array, so the insertion
  // below always has a place.
  if (text.find('[') == std::string::npos) text = "[\n]\n";
  switch (s.pick(0, 3)) {
    case 0: {  // an entry of the user's own, first in the array
      const auto open = text.find('[');
      // The key's last digit is nextTitle modulo 10, so after ten entries the chords repeat, for
      // example ctrl+k ctrl+3 again.
      text.insert(open + 1, "\n  { \"key\": \"ctrl+k ctrl+" + std::to_string(nextTitle++ % 10) +
                                "\", \"command\": \"workbench.action.files.save\" },");
      break;
    }
    case 1:  // a comment of the user's own at the top
      text = "// my keys\n" + text;
      break;
    default:  // reindented with tabs
      text = indentedWithTabs(text);
      break;
  }
  save(path, text, s.fraction(1) < 0.5);
}

// The program's settings file, opened in an editor by a person who knows where it is: a comment
// added, a comma after the last member, the file indented anew. The program must read it as the
// editor meant it, and lose nothing of it.
void editSettings(SimulatedProgram& p, const Step& s, int&) {
  const auto path = VelvixApp::settingsFile(p.home());
  std::string text = readAll(path);
  const auto close = text.rfind('}');
  // A file with no '}' (missing or empty) is left untouched, and no choice is acted on.
  if (close == std::string::npos) return;
  switch (s.pick(0, 3)) {
    case 0:  // a comment line of the person's own
      text = "// my settings\n" + text;
      break;
    case 1: {  // a comma after the last member
      // Searches back from just before the last '}' for the last character that is not whitespace.
      // A comma goes after it unless it is '{' (an empty object) or already a comma, so `{"a":
      // 1\n}` becomes `{"a": 1,\n}`.
      auto last = text.find_last_not_of(" \t\r\n", close - 1);
      if (last != std::string::npos && text[last] != '{' && text[last] != ',') text.insert(last + 1, ",");
      break;
    }
    default:  // indented with tabs
      text = indentedWithTabs(text);
      break;
  }
  save(path, text, s.fraction(1) < 0.5);
}

// ---- the vocabulary -----------------------------------------------------------------------------

const std::vector<Verb>& table() {
  using P = SimulatedProgram;
  // Weights are relative: a verb's chance is its weight over the sum of all weights in the current
  // state. draw picks by position in this list and perform finds a verb by name. Reordering or
  // reweighting therefore changes the steps a seed draws, while a replay, which names its verbs,
  // still runs the same actions.
  static const std::vector<Verb> verbs{
      // The chord and the keyboard.
      {"press-control", 0, [](const State& s) { return s.running && !s.control ? 8.0 : 0.0; },
       [](P& p, const Step&, int&) { p.keyPress(Qt::Key_Control); }},
      {"release-control", 0, [](const State& s) { return s.control ? (s.chordOpen ? 5.0 : 8.0) : 0.0; },
       [](P& p, const Step&, int&) { p.keyRelease(Qt::Key_Control); }},
      {"press-shift", 0, [](const State& s) { return s.running && !s.shift ? 1.5 : 0.0; },
       [](P& p, const Step&, int&) { p.keyPress(Qt::Key_Shift); }},
      {"release-shift", 0, [](const State& s) { return s.shift ? 3.0 : 0.0; },
       [](P& p, const Step&, int&) { p.keyRelease(Qt::Key_Shift); }},
      {"press-alt", 0, [](const State& s) { return s.running && !s.alt ? 0.5 : 0.0; },
       [](P& p, const Step&, int&) { p.keyPress(Qt::Key_Alt); }},
      {"release-alt", 0, [](const State& s) { return s.alt ? 3.0 : 0.0; },
       [](P& p, const Step&, int&) { p.keyRelease(Qt::Key_Alt); }},
      {"tab", 0, [](const State& s) { return s.running ? (s.control ? 12.0 : 1.5) : 0.0; },
       [](P& p, const Step&, int&) {
         // Shift turns Tab into Backtab, as a keyboard does. While Control is held, tab weighs 12,
         // which makes the switcher's chord the most frequent path.
         tap(p, (p.heldModifiers() & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab);
       }},
      {"arrow", 1, [](const State& s) { return s.running ? (s.chordOpen ? 3.0 : 1.0) : 0.0; },
       [](P& p, const Step& s, int&) {
         static const Qt::Key arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
         // Choice 0 picks one of the four arrows, in the order left, right, up, down.
         tap(p, arrows[s.pick(0, 4)]);
       }},
      {"key", 1, [](const State& s) { return s.running ? (s.chordOpen || s.alertShown ? 4.0 : 3.0) : 0.0; },
       [](P& p, const Step& s, int&) { pressKey(p, keys()[s.pick(0, keys().size())]); }},
      {"type", 1, [](const State& s) { return s.running ? 3.0 : 0.0; },
       [](P& p, const Step& s, int&) { typeText(p, words()[s.pick(0, words().size())]); }},

      // The pointer.
      {"click-window", 3, [](const State& s) { return s.running ? 5.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         // If no window is on screen, the step does nothing. Choice 0 picks the window, and
         // choices 1 and 2 pick the point inside its bounds.
         const auto shown = World::windowsOnScreen(p.desktop());
         if (shown.empty()) return;
         const sim::SimWindow* w = std::as_const(p.desktop()).window(shown[s.pick(0, shown.size())]);
         p.click(inside(w->bounds, s.fraction(1), s.fraction(2)));
       }},
      {"click-title", 2, [](const State& s) { return s.running ? 2.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         const auto shown = World::windowsOnScreen(p.desktop());
         if (shown.empty()) return;
         const sim::SimWindow* w = std::as_const(p.desktop()).window(shown[s.pick(0, shown.size())]);
         // Choice 1 gives 0, 1 or 2, which is compared with the int value of the painter's
         // TitleButton.
         clickTitleButton(p, w->bounds, static_cast<int>(s.pick(1, 3)));
       }},
      {"click-dock", 1, [](const State& s) { return s.running ? 3.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         // Returns before dock() is called whenever dockIfMade gives nothing.
         if (!p.desktop().dockIfMade()) return;
         const auto frames = p.desktop().dock().frames();
         if (!frames.empty()) p.click(inside(frames[s.pick(0, frames.size())], 0.5, 0.5));
       }},
      {"hover-dock", 1, [](const State& s) { return s.running ? 2.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         if (!p.desktop().dockIfMade()) return;
         const auto frames = p.desktop().dock().frames();
         // The pointer stops at 40% of the icon's height, a little above the point where
         // click-dock clicks.
         if (!frames.empty()) p.mouseMove(inside(frames[s.pick(0, frames.size())], 0.5, 0.4));
       }},
      {"move", 2, [](const State& s) { return s.running ? 2.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         // The move stays on the first display's frame, whatever other displays were added.
         const Rect screen = p.desktop().displays().front().frame;
         p.mouseMove(inside(screen, s.fraction(0), s.fraction(1)));
       }},
      {"click-control", 1, [](const State& s) { return s.running ? (s.alertShown ? 6.0 : 5.0) : 0.0; },
       [](P& p, const Step& s, int&) {
         const auto found = controls(p);
         if (found.empty()) return;
         QWidget* w = found[s.pick(0, found.size())];
         // The click goes to the centre of the widget chosen from the stable list that controls()
         // returns.
         p.clickWidget(*w, w->rect().center());
       }},
      {"click-panel", 3, [](const State& s) { return s.running ? 2.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         const auto shown = panels(p);
         if (shown.empty()) return;
         QWidget* w = shown[s.pick(0, shown.size())];
         // Choice 0 picks the panel, and choices 1 and 2 pick the point as fractions of its width
         // and height. Truncating to int can land on the left or top edge.
         p.clickWidget(*w, QPoint(static_cast<int>(w->width() * s.fraction(1)),
                                  static_cast<int>(w->height() * s.fraction(2))));
       }},
      {"click-strip", 1, [](const State& s) { return s.running ? 2.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         const Rect screen = p.desktop().displays().front().frame;
         // The click goes 10 pixels below the top of the first display, at 1% to 99% of its width.
         p.click({screen.x + std::clamp(s.fraction(0), 0.01, 0.99) * screen.width, screen.y + 10});
       }},
      {"click-hud", 2, [](const State& s) { return s.hudShown ? 3.0 : 0.0; },
       [](P& p, const Step& s, int&) {
         SwitcherController* sw = switcher(p);
         if (!sw) return;
         // This verb weighs zero unless the HUD is shown. When the panel has no frame, nothing is
         // clicked.
         if (auto frame = sw->hud().panelFrame()) p.click(inside(*frame, s.fraction(0), s.fraction(1)));
       }},

      // The system.
      {"app-open", 2, [](const State&) { return 1.5; },
       [](P& p, const Step& s, int&) {
         const auto installed = World::installedApps(p.desktop());
         if (installed.empty()) return;
         // The second argument is true when choice 1 is below 0.7, which happens for 70% of draws.
         p.desktop().open(installed[s.pick(0, installed.size())], s.fraction(1) < 0.7);
       }},
      {"app-quit", 1, [](const State&) { return 1.0; },
       [](P& p, const Step& s, int&) {
         const auto apps = World::otherApps(p.desktop());
         // World::otherApps is the source of every app-* and window-open verb.
         if (!apps.empty()) p.desktop().terminate(apps[s.pick(0, apps.size())]);
       }},
      {"app-activate", 1, [](const State&) { return 1.5; },
       [](P& p, const Step& s, int&) {
         const auto apps = World::otherApps(p.desktop());
         if (!apps.empty()) p.desktop().activate(apps[s.pick(0, apps.size())]);
       }},
      {"app-hide", 1, [](const State&) { return 0.7; },
       [](P& p, const Step& s, int&) {
         const auto apps = World::otherApps(p.desktop());
         if (apps.empty()) return;
         const Pid pid = apps[s.pick(0, apps.size())];
         // The app is marked hidden and loses the front only if it held it, so a hidden app in the
         // background keeps its state otherwise.
         p.desktop().app(pid)->hidden = true;
         if (p.desktop().frontmostPid() == pid) p.desktop().deactivate(pid);
       }},
      {"app-hang", 2, [](const State&) { return 0.4; },
       [](P& p, const Step& s, int&) {
         const auto apps = World::otherApps(p.desktop());
         if (apps.empty()) return;
         // Choice 1 sets the flag on half the draws and clears it on the other half, so the same
         // verb both hangs and revives an app.
         p.desktop().app(apps[s.pick(0, apps.size())])->axUnresponsive = s.fraction(1) < 0.5;
       }},
      {"window-open", 3, [](const State&) { return 2.0; },
       [](P& p, const Step& s, int& nextTitle) {
         const auto apps = World::otherApps(p.desktop());
         if (apps.empty()) return;
         const Pid pid = apps[s.pick(0, apps.size())];
         const Rect screen = p.desktop().displays().front().frame;
         // Size and place share choices: x uses choice 2 and y uses choice 1. For example, with
         // choice 1 = 0.5 and choice 2 = 0.25 on a 1440×900 screen at 0,0, the window is 600×300
         // at x 210 and y 30 + (900 − 300 − 130) × 0.5 = 265.
         const double w = 300 + 600 * s.fraction(1), h = 200 + 400 * s.fraction(2);
         const auto number = p.desktop().addWindow(
             pid, {.title = "Document " + std::to_string(nextTitle++),
                   .bounds = {screen.x + (screen.width - w) * s.fraction(2),
                              screen.y + 30 + (screen.height - h - 130) * s.fraction(1), w, h}});
         // The new window is raised only when its owner is frontmost. Otherwise it opens behind.
         if (p.desktop().frontmostPid() == pid) p.desktop().raiseWindow(number);
       }},
      {"window-close", 1, [](const State&) { return 1.5; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::otherWindows(p.desktop());
         if (!windows.empty()) p.desktop().closeWindow(windows[s.pick(0, windows.size())]);
       }},
      {"window-asks", 2, [](const State&) { return 0.5; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::otherWindows(p.desktop());
         if (!windows.empty())
           p.desktop().window(windows[s.pick(0, windows.size())])->asksToSave = s.fraction(1) < 0.6;
       }},
      {"window-move", 3, [](const State&) { return 1.0; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::otherWindows(p.desktop());
         if (windows.empty()) return;
         sim::SimWindow* w = p.desktop().window(windows[s.pick(0, windows.size())]);
         const Rect screen = p.desktop().displays().front().frame;
         // The window can hang half off either side. At choice 1 = 0, half of it lies left of the
         // screen, and near 1 its left edge is near the right edge. y runs from 25 to height − 75
         // below the top.
         w->bounds.x = screen.x - w->bounds.width / 2 + (screen.width) * s.fraction(1);
         w->bounds.y = screen.y + 25 + (screen.height - 100) * s.fraction(2);
       }},
      {"window-resize", 3, [](const State&) { return 0.7; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::otherWindows(p.desktop());
         if (windows.empty()) return;
         sim::SimWindow* w = p.desktop().window(windows[s.pick(0, windows.size())]);
         // Width runs from 40 to 1240 and height from 30 to 830, with no bound to the screen.
         // Position is left as it is.
         w->bounds.width = 40 + 1200 * s.fraction(1);
         w->bounds.height = 30 + 800 * s.fraction(2);
       }},
      {"window-minimize", 1, [](const State&) { return 1.0; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::otherWindows(p.desktop());
         if (!windows.empty()) p.desktop().setMinimized(windows[s.pick(0, windows.size())], true);
       }},
      {"window-restore", 1, [](const State&) { return 0.7; },
       [](P& p, const Step& s, int&) {
         // Only the minimized windows of other apps are candidates, so choice 0 always picks a
         // window this verb can restore.
         std::vector<std::int64_t> minimized;
         for (auto n : World::otherWindows(p.desktop()))
           if (std::as_const(p.desktop()).window(n)->minimized) minimized.push_back(n);
         if (!minimized.empty()) p.desktop().setMinimized(minimized[s.pick(0, minimized.size())], false);
       }},
      {"window-space", 2, [](const State&) { return 0.6; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::otherWindows(p.desktop());
         if (windows.empty()) return;
         const auto& spaces = p.desktop().displays().front().spaces;
         // The window is left on exactly one space of the first display, picked by choice 1.
         p.desktop().window(windows[s.pick(0, windows.size())])->spaces = {spaces[s.pick(1, spaces.size())]};
       }},
      {"space-switch", 1, [](const State&) { return 1.0; },
       [](P& p, const Step& s, int&) {
         const auto spaces = std::as_const(p.desktop()).displays().front().spaces;
         // The space is drawn from the first display's list.
         p.desktop().switchSpace(0, spaces[s.pick(0, spaces.size())]);
       }},
      {"permission", 2, [](const State&) { return 0.8; },
       [](P& p, const Step& s, int&) {
         // Choice 0 picks one of four permissions. The flag passed is true for 60% of draws.
         World::setPermission(p.desktop(), s.pick(0, 4), s.fraction(1) < 0.6);
       }},
      {"secure-input", 1, [](const State&) { return 0.6; },
       [](P& p, const Step& s, int&) {
         sim::SimDesktop& d = p.desktop();
         const bool on = s.fraction(0) < 0.5;
         const auto apps = World::otherApps(d);
         // When on, the holder is the first of the other apps. With no other app, secure input is
         // enabled with no holder.
         d.secureInput.holder = on && !apps.empty() ? std::optional<Pid>(apps.front()) : std::nullopt;
         d.secureInput.enabled = on;
       }},
      {"tap-off", 0, [](const State& s) { return s.running ? 0.5 : 0.0; },
       [](P& p, const Step&, int&) {
         // Each tap enabled at this moment is disabled by timeout.
         for (auto tap : p.desktop().input().enabledTaps()) p.desktop().input().disableByTimeout(tap);
       }},
      {"sleep", 0, [](const State&) { return 0.3; }, [](P& p, const Step&, int&) { p.desktop().sleep(); }},
      {"wake", 0, [](const State&) { return 0.5; }, [](P& p, const Step&, int&) { p.desktop().wake(); }},
      {"lock", 0, [](const State&) { return 0.3; },
       [](P& p, const Step&, int&) { p.desktop().lockScreen(); }},
      {"unlock", 0, [](const State&) { return 0.5; },
       [](P& p, const Step&, int&) { p.desktop().unlockScreen(); }},
      {"display-add", 0, [](const State&) { return 0.2; },
       [](P& p, const Step&, int&) {
         const auto& displays = std::as_const(p.desktop()).displays();
         // There are never more than three displays. The new one sits at y 0 right of the last, at
         // 1280×800. Its id follows the last id and its one space is 100 + id: after id 1 comes id
         // 2 with space 102.
         if (displays.size() >= 3) return;
         sim::SimDisplay added;
         added.id = static_cast<std::uint32_t>(displays.back().id + 1);
         added.frame = {displays.back().frame.maxX(), 0, 1280, 800};
         added.backingScale = 1;
         added.currentSpace = 100 + added.id;
         added.spaces = {added.currentSpace};
         p.desktop().addDisplay(added);
       }},
      {"display-remove", 0, [](const State&) { return 0.2; },
       [](P& p, const Step&, int&) {
         const auto& displays = std::as_const(p.desktop()).displays();
         // The last display is removed, and the first one never is.
         if (displays.size() > 1) p.desktop().removeDisplay(displays.back().id);
       }},
      {"clock-step", 1, [](const State&) { return 0.3; },
       [](P& p, const Step& s, int&) { p.loop().stepWallClock((s.fraction(0) - 0.5) * 7200); }},

      // A browser and its extension.
      {"tab-open", 2, [](const State&) { return 1.5; },
       [](P& p, const Step& s, int& nextTitle) {
         const auto windows = World::tabbedWindows(p.desktop());
         if (windows.empty()) return;
         // One number serves both title and URL, so a tab's title and address match and differ
         // from every other tab's.
         const int n = nextTitle++;
         p.desktop().addTab(
             windows[s.pick(0, windows.size())],
             {.title = "Page " + std::to_string(n), .url = "https://example.org/page" + std::to_string(n)},
             s.fraction(1) < 0.5);
       }},
      {"tab-close", 2, [](const State&) { return 1.0; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::tabbedWindows(p.desktop());
         if (windows.empty()) return;
         const auto number = windows[s.pick(0, windows.size())];
         const auto count = std::as_const(p.desktop()).window(number)->tabs.size();
         // A window's only tab is never closed here. Choice 1 picks which tab among count.
         if (count > 1) p.desktop().closeTab(number, s.pick(1, count));
       }},
      {"tab-activate", 2, [](const State&) { return 1.5; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::tabbedWindows(p.desktop());
         if (windows.empty()) return;
         const auto number = windows[s.pick(0, windows.size())];
         // Choice 1 picks the tab among the chosen window's current tabs.
         p.desktop().activateTab(number, s.pick(1, std::as_const(p.desktop()).window(number)->tabs.size()));
       }},
      {"tab-retitle", 2, [](const State&) { return 1.0; },
       [](P& p, const Step& s, int& nextTitle) {
         const auto windows = World::tabbedWindows(p.desktop());
         if (windows.empty()) return;
         sim::SimWindow* w = p.desktop().window(windows[s.pick(0, windows.size())]);
         const std::size_t i = s.pick(1, w->tabs.size());
         w->tabs[i].title = "Inbox (" + std::to_string(nextTitle++) + ")";
         // The window title follows the retitled tab only when that tab is the active one.
         if (i == w->activeTab) w->title = w->tabs[i].title;
       }},
      {"tab-move", 3, [](const State&) { return 0.5; },
       [](P& p, const Step& s, int&) {
         const auto windows = World::tabbedWindows(p.desktop());
         if (windows.size() < 2) return;
         // Choice 0 is the source, choice 2 the target, and choice 1 the tab. The move happens
         // only between two different windows of the same owner, and only when the source has at
         // least two tabs, so it is never left empty.
         const auto from = windows[s.pick(0, windows.size())], to = windows[s.pick(2, windows.size())];
         const sim::SimWindow* source = std::as_const(p.desktop()).window(from);
         const sim::SimWindow* target = std::as_const(p.desktop()).window(to);
         if (from == to || source->tabs.size() < 2 || source->owner != target->owner) return;
         const std::size_t i = s.pick(1, source->tabs.size());
         // The tab is copied before closeTab so the value survives the close and can be added to
         // the target, where it becomes active.
         const sim::SimTab moved = source->tabs[i];
         p.desktop().closeTab(from, i);
         p.desktop().addTab(to, moved, true);
       }},
      {"extension-load", 1, [](const State&) { return 0.4; },
       [](P& p, const Step& s, int&) {
         // The person loads the program's extension into a browser by hand.
         const auto browsers = World::browsers(p.desktop());
         if (browsers.empty()) return;
         sim::SimExtensionsPage& page = p.desktop().extensionsPage();
         page.open(browsers[s.pick(0, browsers.size())]);
         // onLoadUnpacked may be unset. Then the page is opened and nothing is loaded.
         if (page.onLoadUnpacked) page.onLoadUnpacked("ChromeExtension");
       }},
      {"relay-die", 1, [](const State&) { return 0.3; },
       [](P& p, const Step& s, int&) {
         const auto browsers = World::browsers(p.desktop());
         if (!browsers.empty()) p.desktop().endExtension(browsers[s.pick(0, browsers.size())]);
       }},
      {"relay-stall", 2, [](const State&) { return 0.3; },
       [](P& p, const Step& s, int&) {
         const auto browsers = World::browsers(p.desktop());
         if (!browsers.empty())
           p.desktop().stallExtension(browsers[s.pick(0, browsers.size())], 30 * s.fraction(1));
       }},
      {"tab-detach", 2, [](const State&) { return 0.4; },
       [](P& p, const Step& s, int&) {
         // A tab dragged out of its window into one of its own.
         const auto windows = World::tabbedWindows(p.desktop());
         if (windows.empty()) return;
         const auto from = windows[s.pick(0, windows.size())];
         const sim::SimWindow* source = std::as_const(p.desktop()).window(from);
         // A window with one tab is left alone. The detached tab's new window has the same size,
         // is offset 40 pixels right and down, takes the tab's title and is raised only if its
         // owner is frontmost.
         if (source->tabs.size() < 2) return;
         const std::size_t i = s.pick(1, source->tabs.size());
         const sim::SimTab moved = source->tabs[i];
         const platform::Pid owner = source->owner;
         const Rect bounds = source->bounds;
         p.desktop().closeTab(from, i);
         const auto number = p.desktop().addWindow(
             owner,
             {.title = moved.title, .bounds = {bounds.x + 40, bounds.y + 40, bounds.width, bounds.height}});
         p.desktop().addTab(number, moved, true);
         if (p.desktop().frontmostPid() == owner) p.desktop().raiseWindow(number);
       }},
      {"scripts", 1, [](const State&) { return 0.4; },
       [](P& p, const Step& s, int&) {
         sim::SimDesktop& d = p.desktop();
         // Only case 0 clears failing scripts and restores a short latency. The other cases pile
         // on, so a failure stays until a later draw lands on case 0.
         switch (s.pick(0, 4)) {
           case 0:
             d.scriptLatency = 0.05;
             d.failingScripts.clear();
             break;
           case 1:
             d.scriptLatency = 1.5;  // answers come late
             break;
           case 2:
             d.failingScripts.insert("com.google.Chrome");
             break;
           default:
             d.failingScripts.insert("com.apple.Terminal");
             break;
         }
       }},

      // The user's files, edited between two of the program's edits.
      {"edit-zshrc", 2, [](const State&) { return 0.6; }, &editZshrc},
      {"edit-keybindings", 2, [](const State&) { return 0.4; }, &editKeybindings},
      {"edit-settings", 2, [](const State&) { return 0.3; }, &editSettings},

      // The life of the process.
      {"quit-signal", 0, [](const State& s) { return s.running ? 0.15 : 0.0; },
       [](P& p, const Step&, int&) { p.quitBySignal(); }},
      // A second copy started on the same home asks the running one to quit as a signal does and
      // starts over that home, each copy a process with a simulated desktop of its own: that is
      // this step. Two copies at once, and one beside a hung one, are tried with real processes.
      {"relaunch", 0, [](const State& s) { return s.running ? 0.15 : 20.0; },
       [](P& p, const Step&, int&) { p.relaunchWhole(); }},
  };
  return verbs;
}

// A linear search by name over the table.
const Verb* find(const std::string& name) {
  for (const Verb& v : table())
    if (name == v.name) return &v;
  return nullptr;
}

}  // namespace

// Sorts a key step by the key it would press: named keys get their name, single letters get
// themselves, and every other key, such as comma or an arrow, gets "other". Any other verb gives
// an empty string.
std::string Vocabulary::keyOf(const Step& step) {
  if (step.verb != "key") return {};
  const NamedKey& k = keys()[step.pick(0, keys().size())];
  switch (k.key) {
    case Qt::Key_Escape:
      return "escape";
    case Qt::Key_Return:
      return "return";
    case Qt::Key_F2:
      return "f2";
    case Qt::Key_F3:
      return "f3";
    case Qt::Key_F5:
      return "f5";
    default:
      return std::string(k.text).size() == 1 && std::isalpha(static_cast<unsigned char>(k.text[0])) ? k.text
                                                                                                    : "other";
  }
}

bool Vocabulary::isVerb(const std::string& verb) {
  return find(verb) != nullptr;
}

std::vector<std::string> Vocabulary::verbs() {
  std::vector<std::string> names;
  for (const Verb& v : table()) names.emplace_back(v.name);
  return names;
}

// The state is read once, before weighing, so every weight sees the same snapshot.
Step Vocabulary::draw(Random& random) const {
  State state;
  state.running = program_.isRunning();
  const Qt::KeyboardModifiers held = program_.heldModifiers();
  state.control = held & Qt::ControlModifier;
  state.shift = held & Qt::ShiftModifier;
  state.alt = held & Qt::AltModifier;
  if (SwitcherController* sw = switcher(program_)) {
    state.chordOpen = sw->session() != nullptr;
    state.hudShown = sw->isHUDShown();
  }
  state.alertShown = alertShown(program_);

  std::vector<double> weights;
  double total = 0;
  for (const Verb& v : table()) {
    // A negative weight counts as zero. total is never zero, because several verbs, such as
    // app-open, weigh the same in every state.
    weights.push_back(std::max(0.0, v.weight(state)));
    total += weights.back();
  }
  // A walk down the weights: with {2, 0, 3} and at = 2.5, the first index subtracts 2, the zero
  // skips, and the loop stops on the last index, which is taken without a test.
  double at = random.uniform(0, total);
  std::size_t chosen = 0;
  for (; chosen + 1 < weights.size(); ++chosen) {
    if (at < weights[chosen]) break;
    at -= weights[chosen];
  }
  while (weights[chosen] == 0 && chosen > 0) --chosen;  // rounding at the very end
  const Verb& verb = table()[chosen];
  Step step;
  step.verb = verb.name;
  // Choices are drawn after the verb, as many as it declares, so the random sequence depends on
  // the verbs drawn before.
  for (int i = 0; i < verb.choices; ++i) step.choices.push_back(random.choice());
  // Most steps follow one another within a moment, as a person's keys do; some wait long enough
  // for the program's timers (the reveal, polls, reconcile passes, expiry) to come due.
  // While Control is held the pauses are a person's between taps: nobody holds the chord for
  // minutes.
  const double kind = random.uniform(0, 1);
  // About 60% of pauses fall within 0.2 s, 30% within 2 s, 9% within 20 s and 1% reach up to 200
  // s.
  double pause = kind < 0.6    ? random.uniform(0, 0.2)
                 : kind < 0.9  ? random.uniform(0.2, 2)
                 : kind < 0.99 ? random.uniform(2, 20)
                               : random.uniform(20, 200);
  // The cap applies after the draw, so the number of random values used per step stays the same.
  if (state.control) pause = std::min(pause, 2.5);
  // Rounded to milliseconds like Step::text, so a traced pause replays exactly.
  step.pause = std::round(pause * 1000) / 1000;
  return step;
}

void Vocabulary::perform(const Step& step) {
  const Verb* verb = find(step.verb);
  // An unknown verb, such as one from a replay whose verb was renamed, does nothing.
  if (!verb) return;
  // nextTitle_ is handed to every action, whether or not it uses it. Only the actions that name
  // something advance it.
  verb->act(program_, step, nextTitle_);
}

}  // namespace velvix::simulation
