#pragma once
// What can happen in a simulated run, each a verb with a weight: what a person does at the window
// (the chord in every form, typing, clicks on windows, title bars, the Dock, menus, the program's
// panels and controls, F2, F3, F5), what the system does (applications launching, quitting and
// hanging, windows opening, closing, refusing to close, moving, minimising and changing Space,
// permissions, secure input, the tap switched off, sleep and the lock screen, displays, the wall
// clock), what a browser does (its tabs, its relay dying, its scripts slow or failing), what an
// editor does to the user's files, and the life of the process. Weights follow the program's state
// (taps of Tab mostly while Control is held), so that draws stay where things happen.

#include <string>
#include <vector>

#include "Simulation/Step.hpp"

namespace velvix::simulation {

class SimulatedProgram;

class Vocabulary {
 public:
  explicit Vocabulary(SimulatedProgram& program) : program_(program) {}

  // The next step, drawn by the program's state as it is now.
  Step draw(Random& random) const;
  // Does what the step says to the program as it is now (a choice among what exists then); the
  // step's pause is the caller's to let pass.
  void perform(const Step& step);

  static bool isVerb(const std::string& verb);
  // The key a "key" step presses ("w", "escape", "f3", ...); empty for other steps.
  static std::string keyOf(const Step& step);
  static std::vector<std::string> verbs();

 private:
  SimulatedProgram& program_;
  int nextTitle_ = 1;
};

}  // namespace velvix::simulation
