#pragma once
// What must hold after every step of a simulated run, each a statement a person using the program
// would make:
// - "what the switcher lists is what exists": no entry of something gone when the panel appears,
//   and a window once listed, or in front for a while, is listed while it lasts;
// - "keys go where I aim them": what is typed reaches the frontmost application, and a question of
//   the program is answered only by someone answering it;
// - "what is on screen describes what exists": the panel lies on a display;
// - "my last choice wins": what was chosen in the switcher is in front once it settled, unless
//   something happened since;
// - "my files change only when I said yes, and never lose my lines; my settings survive a restart";
// - "one copy owns Command-Tab, and every way it ends hands it back";
// - "memory, pictures and timers stay within their budgets".
// Each check looks at the program from outside, as a person would, plus what the world knows.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/SwitchableItem.hpp"
#include "Simulation/Step.hpp"

namespace velvix::simulation {

class SimulatedProgram;

struct Violation {
  std::string invariant;  // its short name
  std::string detail;     // what was seen
};

class Invariants {
 public:
  explicit Invariants(SimulatedProgram& program);

  struct Files {
    std::optional<std::string> zshrc, keybindings;
  };

  // What a step might change, as it was before the step. Steps can nest (a step that made the
  // program ask a modal question is under way while the next ones answer it), so each step keeps
  // its own.
  struct Before {
    Files files;
    nlohmann::json consent;
    nlohmann::json settings;
    bool running = false;
    bool chordOpen = false;
    std::optional<std::int64_t> frontPid;
    bool ownFront = false;
    std::size_t reached = 0;
    bool typedWithModifiers = false;
    bool menuOpen = false;
    bool inputLocked = false;
    std::optional<SwitchableItem> chosen;
    // The program's questions put so far.
    std::size_t questionsAsked = 0;
    std::uint64_t begun = 0;  // steps begun before this one
    // What the health log may speak of.
    bool secureInput = false;
    bool systemSwitcher = false;
    // The program's own windows, and the entry selected in the open chord.
    std::set<std::int64_t> ownWindows;
    std::optional<SwitchableItem> selected;
    std::uint64_t chordGeneration = 0;
    std::set<std::int64_t> chordWindows;  // the windows the open chord listed
    std::optional<std::int64_t> chordFront;
    bool tapSwitchedOffInChord = false;
    // Whether the pointer was over the Dock's icons.
    bool pointerOnDock = false;
    double offDockFor = 0;  // seconds the pointer had been off them
    // What the simulated Mac keeps across runs of the program.
    nlohmann::json kept;
  };

  // Called around every step, the step's pause included in `after`.
  Before before(const Step& step);
  // Every invariant is asked each time, so each keeps following what happens; what broke, in the
  // order asked.
  std::vector<Violation> after(const Step& step, const Before& before);
  // The step was carried out, before its time passes: an editor's save is the person's, so the
  // program's own changes are looked at from the file it left.
  void performed(const Step& step);
  // The short names, for the help and the replay files.
  static std::vector<std::string> names();

 private:
  struct Chord {
    std::uint64_t generation = 0;
    bool checked = false;
    // What existed when it began.
    std::set<std::int64_t> windows;
    std::set<std::int64_t> pids;
    std::optional<std::int64_t> frontPid;  // the application in front when it began
    // The system switched the tap off while it was open: its release may have been lost, and then
    // the chord ends without a choice (on purpose).
    bool tapSwitchedOff = false;
    // Windows the person took out of it (W, Q, the close button) before the HUD showed: they are
    // not in its list, rightly, whether or not they closed.
    std::set<std::int64_t> takenOut;
  };
  struct Choice {
    SwitchableItem item;
    double at = 0;  // uptime of the commit
    // The program's questions put before it was made.
    std::size_t questionsAsked = 0;
  };

  void noteTakenOut(const Step& step, const Before& b);
  std::optional<Violation> checkChord();
  std::optional<Violation> checkChoice(const Step& step, const Before& b);
  std::optional<Violation> checkTyping(const Step& step, const Before& b);
  std::optional<Violation> checkFiles(const Step& step, const Before& b);
  std::optional<Violation> checkSettings(const Step& step, const Before& b);
  std::optional<Violation> checkOwner(const Step& step, const Before& b);
  std::optional<Violation> checkBudgets();
  std::optional<Violation> checkShown();
  std::optional<Violation> checkHealthLog(const Before& b);
  std::optional<Violation> checkChordKeys(const Step& step, const Before& b);
  std::optional<Violation> checkDockHover(const Step& step, const Before& b);
  // Follows the window in front, as the program's watch on it would see it; called between slices
  // of time too.
  void noteFront();
  Files readFiles() const;
  static bool editsFiles(const Step& step);
  nlohmann::json settings() const;
  nlohmann::json consent() const;
  nlohmann::json keptBySystem() const;

  SimulatedProgram& program_;
  std::uint64_t begun_ = 0;
  // Since when (uptime) Command-Tab's owner has not been who it should be, if it is not.
  std::optional<double> wrongOwnerSince_;
  // How much of the health log was read.
  std::uintmax_t healthRead_ = 0;
  // The user's files as the last step to end left them: steps can nest, and a file changed by a
  // step inside another is that step's change.
  std::optional<Files> lastFiles_;
  std::optional<double> offDockSince_ = 0.0;  // off them from the start
  // Off the Dock's icons this long before coming back, the pointer left them as a person does.
  static constexpr double kLeftTheDock = 0.2;
  // The chord being watched, and what the last one listed (window entries, by number).
  std::optional<Chord> chord_;
  std::map<std::int64_t, std::string> listedWindows_;
  // The window in front and since when (uptime), and the windows that were in front long enough
  // for the program to have seen them there.
  std::optional<std::int64_t> front_;
  double frontAt_ = 0;
  bool watching_ = false;
  std::set<std::int64_t> settledFront_;
  // The desktop watched: a whole relaunch brings a new one, whose windows are others.
  std::uint64_t desktopSeen_ = 0;
  // The person's last choice in the switcher, until something else happens.
  std::optional<Choice> choice_;
};

}  // namespace velvix::simulation
