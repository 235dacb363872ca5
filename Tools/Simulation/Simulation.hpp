#pragma once
// One simulated run: a seed's world (the settings and files a home folder starts with), a list of
// steps drawn from the seed or read back from a replay, each performed on the program and followed
// by the invariants, and the run's trace (one line a step) with its digest. The same seed and
// steps give the same trace, byte for byte. A broken invariant ends the run; shrinking then drops
// steps while the same invariant still breaks, for a replay that fails in seconds.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Simulation/Invariants.hpp"
#include "Simulation/Step.hpp"

namespace velvix::simulation {

// How a run's world begins: whether the person finished the set-up long ago (and answered the
// shell's question), keeps the diagnostic log on, has a zsh start-up file, an editor and its
// keybindings file, and how large the window onto the desktop is. Drawn from the seed; a replay
// says it, so that a replay means the same run whatever later seeds draw.
struct Start {
  bool setUp = false, asked = false, logging = false, zshrc = false, editor = false, keybindings = false;
  double scale = 1;

  static Start draw(Random& random);
  std::string text() const;  // "setup=1 asked=0 log=0 zshrc=1 editor=1 keys=0 scale=0.5"
  static std::optional<Start> parse(const std::string& text, std::string* error);
};

struct RunOptions {
  std::uint64_t seed = 1;
  // Drawn from the seed when absent.
  std::optional<Start> start;
  // Drawn from the seed when `replay` is empty; else the replay's steps are run as they are.
  std::size_t steps = 1000;
  std::vector<Step> replay;
  // A broken invariant ends the run, unless this is set: then the first is kept and the run goes on.
  bool keepGoing = false;
  // Violations whose text holds one of these are traced but neither kept nor end the run: for
  // exploring past a fault already known.
  std::vector<std::string> ignore;
  // Where the run's home folder is made (removed afterwards).
  std::filesystem::path work;
  // Where the trace goes, one line a step, when set.
  std::filesystem::path traceFile;
  // Each trace line as it is made, and each step as it begins, when set.
  std::function<void(const std::string&)> trace;
  std::function<void(const Step&)> begun;
};

struct RunResult {
  Start start;
  std::vector<Step> steps;  // the steps run, the failing one last when one failed
  std::optional<Violation> violation;
  std::uint64_t digest = 0;  // of the trace
  double virtualSeconds = 0;
  // Why the run's world could not be made (a full disk): the run then says nothing of the program.
  std::optional<std::string> unmade;
};

class Simulation {
 public:
  // Runs in this process, which must have a Qt application on the offscreen display.
  static RunResult run(const RunOptions& options);
  // Runs in a process of its own, made for the run and ended with it, so that nothing one run
  // leaves in the process (Qt's state, caches) reaches the next: what a replay does too. A run
  // whose process dies or stops answering ends in a violation that says so.
  static RunResult runIsolated(const RunOptions& options, double realSeconds);
  // Drops steps of `failed` while the run still breaks the same invariant, for at most
  // `realSeconds`; the shortest list found.
  static RunResult shrink(const RunOptions& options, const RunResult& failed, double realSeconds);

  // How long an isolated run of that many steps may take before it counts as hung.
  static double isolatedSeconds(std::size_t steps);

  // A replay file: its seed, the invariant it broke and its steps.
  static std::string replayText(std::uint64_t seed, const Start& start, const RunResult& result);
  struct Replay {
    std::uint64_t seed = 1;
    std::optional<Start> start;
    std::vector<Step> steps;
  };
  static std::optional<Replay> readReplay(const std::string& text, std::string* error);
};

}  // namespace velvix::simulation
