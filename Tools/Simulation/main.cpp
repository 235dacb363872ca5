// velvix_simulate: runs the whole program under random events on the virtual clock and checks, after
// every step, what a person would state of it. scripts/simulate builds it and runs budgets of seeds
// in parallel; this program runs one seed, a range of seeds one after another, or a replay.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Simulation/Invariants.hpp"
#include "Simulation/Simulation.hpp"
#include "Simulation/Vocabulary.hpp"

namespace {

using namespace velvix::simulation;

// A printf format: its single %s takes the comma-joined invariant names built in main, so any
// other percent sign added to this text would have to be doubled.
const char* kUsage =
    "usage: velvix_simulate [--seed N | --seeds FIRST-LAST] [--steps N] [--trace FILE]\n"
    "                       [--replay-dir DIR] [--shrink-seconds S] [--work DIR] [--quiet]\n"
    "                       [--ignore TEXT]...\n"
    "       velvix_simulate --replay FILE [--trace FILE] [--work DIR]\n"
    "\n"
    "Runs Velvix, built as the program is, over the simulated desktop in virtual time, and plays a\n"
    "stream of random steps drawn from the seed: what a person does at the window (keys and clicks,\n"
    "delivered to the window as the display delivers them), what the system, a browser and an editor\n"
    "do, and the life of the process. After every step it checks what a person would state:\n"
    "  %s\n"
    "The same seed and steps give the same run: the last line prints the digest of its trace.\n"
    "A broken invariant prints the seed, the step and the invariant, shrinks the steps while it\n"
    "still breaks, and writes the shrunk steps as a replay file (into --replay-dir, default '.'),\n"
    "which --replay runs again. --ignore TEXT lets a run go on past a violation whose text holds\n"
    "TEXT (a fault already known). Exit status: 0 every run held, 1 an invariant broke, 2 bad usage,\n"
    "3 a run's world could not be made (a full disk): nothing was judged.\n";

// Accepts only an unsigned decimal that fills the whole string. A leading sign is refused because
// strtoull would otherwise take "-1" and wrap it to the largest value; "12x" fails because end
// stops at 'x', and a value too big for the type fails on ERANGE.
bool number(const std::string& text, unsigned long long& value) {
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  char* end = nullptr;
  // strtoull sets errno only on failure, so a stale value left by an earlier call would reject a
  // good number.
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

// Accepts a whole-string, finite, non-negative double: "0" and "2.5" pass, while "", "-1", "inf"
// and "nan" fail.
bool decimal(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && std::isfinite(value) && value >= 0;
}

// Returns 2, the bad-usage exit status, so each caller can write return usage(...).
int usage(const std::string& problem) {
  std::cerr << "velvix_simulate: " << problem << "\n(see velvix_simulate --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string names;
  // Joins with ", " and gives the first name no separator, e.g. {"a", "b"} becomes "a, b".
  for (const auto& n : Invariants::names()) names += (names.empty() ? "" : ", ") + n;

  // Defaults: seed 1 alone, 1000 steps, and 120 seconds allowed for shrinking.
  unsigned long long first = 1, last = 1, steps = 1000;
  double shrinkSeconds = 120;
  std::string replayFile, traceFile, replayDir = ".", work;
  bool quiet = false;
  std::vector<std::string> ignore;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's operand and advances i so the loop skips it; false
    // when the option comes last, leaving v empty so the message quotes "".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, names.c_str());
      return 0;
    } else if (arg == "--seed") {
      if (!value(v) || !number(v, first)) return usage("--seed wants a whole number, not \"" + v + "\"");
      // A single seed is a range of one; of several --seed or --seeds options, the last wins.
      last = first;
    } else if (arg == "--seeds") {
      if (!value(v)) return usage("--seeds wants FIRST-LAST");
      // Splits at the first dash: "5" fails on npos, "7-3" fails on last < first, "3-5" gives
      // seeds 3, 4 and 5.
      const auto dash = v.find('-');
      if (dash == std::string::npos || !number(v.substr(0, dash), first) ||
          !number(v.substr(dash + 1), last) || last < first)
        return usage("--seeds wants FIRST-LAST with FIRST <= LAST, not \"" + v + "\"");
    } else if (arg == "--steps") {
      if (!value(v) || !number(v, steps) || steps == 0)
        return usage("--steps wants a positive number, not \"" + v + "\"");
    } else if (arg == "--replay") {
      if (!value(replayFile)) return usage("--replay wants a file");
    } else if (arg == "--trace") {
      if (!value(traceFile)) return usage("--trace wants a file");
    } else if (arg == "--replay-dir") {
      if (!value(replayDir)) return usage("--replay-dir wants a folder");
    } else if (arg == "--work") {
      if (!value(work)) return usage("--work wants a folder");
    } else if (arg == "--shrink-seconds") {
      if (!value(v) || !decimal(v, shrinkSeconds))
        return usage("--shrink-seconds wants seconds, not \"" + v + "\"");
    } else if (arg == "--ignore") {
      // Every text holds the empty string, so an empty --ignore would let every violation pass.
      if (!value(v) || v.empty()) return usage("--ignore wants the text of a violation already known");
      ignore.push_back(v);
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      return usage("unknown argument \"" + arg + "\"");
    }
  }

  RunOptions options;
  options.steps = steps;
  options.ignore = ignore;
  // Without --work, runs use one fixed folder under the system temporary directory.
  options.work =
      work.empty() ? std::filesystem::temp_directory_path() / "velvix-simulate" : std::filesystem::path(work);
  std::optional<Simulation::Replay> replay;
  if (!replayFile.empty()) {
    // Only a file: a folder holds no steps, and a pipe nobody writes to would wait for ever.
    std::error_code kind;
    // Refuses only an existing path that is not a regular file; a missing one falls through to the
    // failed open below. The error_code keeps both checks from throwing.
    if (std::filesystem::exists(replayFile, kind) && !std::filesystem::is_regular_file(replayFile, kind))
      return usage("the replay \"" + replayFile + "\" is not a file");
    std::ifstream in(replayFile, std::ios::binary);
    if (!in) return usage("cannot read the replay file \"" + replayFile + "\"");
    std::ostringstream text;
    // The whole file is read into memory; readReplay reports through problem why the text is not a
    // replay.
    text << in.rdbuf();
    std::string problem;
    replay = Simulation::readReplay(text.str(), &problem);
    if (!replay) return usage("the replay file \"" + replayFile + "\" is not one: " + problem);
  }
  std::error_code error;
  // Succeeds without error when the folder already exists.
  std::filesystem::create_directories(options.work, error);
  if (error)
    return usage("cannot make the work folder \"" + options.work.string() + "\": " + error.message());
  // Each run has a process of its own (Simulation::runIsolated); this one only deals them out.
  if (!getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", options.work.c_str(), 1);
  // An empty path means no trace. One seed or a replay writes FILE as given; a range appends the
  // seed so runs do not overwrite one another, e.g. --trace t.log --seeds 3-5 gives t.log.3,
  // t.log.4 and t.log.5.
  auto traceFor = [&](unsigned long long seed) -> std::filesystem::path {
    if (traceFile.empty()) return {};
    return first == last || replay ? traceFile : traceFile + "." + std::to_string(seed);
  };

  const auto started = std::chrono::steady_clock::now();
  std::size_t stepsRun = 0;
  int status = 0;
  // A replay ignores --seed and --seeds: the seed, start and steps come from the file, and its
  // time allowance from the file's step count.
  if (replay) {
    options.seed = replay->seed;
    options.start = replay->start;
    options.replay = replay->steps;
    options.traceFile = traceFor(replay->seed);
    const RunResult result =
        Simulation::runIsolated(options, Simulation::isolatedSeconds(replay->steps.size()));
    // The count of steps run; on a break the violating step is the last, so that count is also the
    // step reported.
    stepsRun = result.steps.size();
    // Checked before the violation: a world that could not be made yields status 3 and no verdict.
    if (result.unmade) {
      std::printf("replay %s ended without a verdict: its world could not be made: %s\n", replayFile.c_str(),
                  result.unmade->c_str());
      status = 3;
    } else if (result.violation) {
      std::printf("replay %s broke %s at step %zu: %s\n", replayFile.c_str(),
                  result.violation->invariant.c_str(), result.steps.size(), result.violation->detail.c_str());
      status = 1;
    }
    // The digest is printed even after a break, so two runs of the same replay can be compared.
    std::printf("replay %s: %zu steps, digest %016llx\n", replayFile.c_str(), stepsRun,
                static_cast<unsigned long long>(result.digest));
  } else {
    for (unsigned long long seed = first; seed <= last; ++seed) {
      options.seed = seed;
      options.traceFile = traceFor(seed);
      const RunResult result = Simulation::runIsolated(options, Simulation::isolatedSeconds(steps));
      stepsRun += result.steps.size();
      if (result.unmade) {
        std::printf("seed %llu: its world could not be made: %s\n", seed, result.unmade->c_str());
        // The highest status wins: if seed 4 breaks (1) and seed 5 cannot be made (3), the whole
        // range exits 3.
        status = std::max(status, 3);
        // No verdict, so there is nothing to shrink.
        continue;
      }
      if (!result.violation) {
        if (!quiet)
          std::printf("seed %llu: %zu steps held, %.0f s simulated, digest %016llx\n", seed,
                      result.steps.size(), result.virtualSeconds,
                      static_cast<unsigned long long>(result.digest));
        continue;
      }
      status = std::max(status, 1);
      std::printf("seed %llu broke %s at step %zu: %s\n", seed, result.violation->invariant.c_str(),
                  result.steps.size(), result.violation->detail.c_str());
      // Flushed so the break shows before the shrink, which may take up to shrinkSeconds.
      std::fflush(stdout);
      // The shrink runs a copy of the options without a trace file, so its reruns leave the
      // failing run's trace as it was.
      RunOptions shrinking = options;
      shrinking.traceFile.clear();
      const RunResult shrunk = Simulation::shrink(shrinking, result, shrinkSeconds);
      // One replay file per seed; the trunc flag below replaces any earlier file for the same
      // seed.
      const std::string file = replayDir + "/replay-seed-" + std::to_string(seed) + ".txt";
      std::filesystem::create_directories(replayDir, error);
      std::ofstream(file, std::ios::binary | std::ios::trunc)
          << Simulation::replayText(seed, shrunk.start, shrunk);
      // A shrunk run that carries no violation prints "?" and an empty detail.
      std::printf("  shrunk to %zu steps (%s: %s)\n  replay: scripts/simulate --replay %s\n",
                  shrunk.steps.size(), shrunk.violation ? shrunk.violation->invariant.c_str() : "?",
                  shrunk.violation ? shrunk.violation->detail.c_str() : "", file.c_str());
      std::fflush(stdout);
    }
  }
  // Wall-clock time from the first run onward, shrinking included, so the rate below counts shrink
  // time but not shrink steps.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Guards against dividing by zero seconds.
  std::printf("%zu steps in %.1f s (%.0f steps a second)\n", stepsRun, seconds,
              seconds > 0 ? stepsRun / seconds : 0.0);
  // 0 when every run held, 1 when an invariant broke, 3 when some world could not be made.
  return status;
}
