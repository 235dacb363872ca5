#include "Simulation/Simulation.hpp"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include "App/AppDelegate.hpp"
#include "App/VelvixApp.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Simulation/SimulatedProgram.hpp"
#include "Simulation/Vocabulary.hpp"
#include "Simulation/World.hpp"

namespace velvix::simulation {

namespace {

// The home folder a run's world starts with; why it could not be made, if it could not (a run
// over a world other than the one drawn would judge the program by what it never had).
std::optional<std::string> prepareHome(const std::filesystem::path& home, const Start& start) {
  std::error_code error;
  auto folder = [&](const std::filesystem::path& path) {
    if (!error) std::filesystem::create_directories(path, error);
  };
  std::optional<std::string> failed;
  auto file = [&](const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out && !failed) failed = "could not write " + path.string();
  };
  folder(home);
  // VELVIX_SIMULATE_DEBUG_LOG=1 keeps the diagnostic log on for every run, to read what happened.
  const bool logging = start.logging || std::getenv("VELVIX_SIMULATE_DEBUG_LOG") != nullptr;
  folder(VelvixApp::settingsFile(home).parent_path());
  if (start.editor) folder(World::keybindings(home).parent_path());
  if (error) return "could not make " + home.string() + ": " + error.message();
  file(VelvixApp::settingsFile(home),
       std::string("{\"hasCompletedOnboarding\": ") + (start.setUp ? "true" : "false") +
           ", \"debugLogging\": " + (logging ? "true" : "false") +
           (start.asked
                ? ", \"terminalShellIntegrationAsked\": true, \"terminalShellIntegrationAllowed\": true"
                : "") +
           "}\n");
  if (start.zshrc) file(World::zshrc(home), "# my zsh\nexport PATH=$HOME/bin:$PATH\nalias ll='ls -l'\n");
  if (start.editor && start.keybindings)
    file(
        World::keybindings(home),
        "// Place your key bindings in this file\n[\n  { \"key\": \"ctrl+k\", \"command\": \"noop\" },\n]\n");
  return failed;
}

std::filesystem::path homeFor(const RunOptions& options) {
  static int runs = 0;
  char name[64];
  std::snprintf(name, sizeof name, "run-%08d-%04d", static_cast<int>(::getpid()), ++runs);
  return options.work / name;
}

// What a person would see of the program after a step, one line: the clock, whether it runs,
// what is in front, the chord.
std::string observe(SimulatedProgram& program) {
  sim::SimDesktop& d = program.desktop();
  char line[512];
  std::string front = "-";
  if (auto pid = d.frontmostPid())
    if (const sim::SimApp* app = std::as_const(d).app(*pid)) front = app->bundleID.value_or("?");
  long long window = 0;
  if (auto pid = d.frontmostPid())
    for (auto number : d.windowsOf(*pid))
      if (const sim::SimWindow* w = std::as_const(d).window(number); w && w->layer == 0 && d.isOnScreen(*w)) {
        window = number;
        break;
      }
  std::string chord = "-";
  if (program.isRunning())
    if (SwitcherController* sw = program.app()->delegate().switcher(); sw && sw->session())
      chord = std::to_string(sw->index()) + "/" + std::to_string(sw->session()->size()) +
              (sw->isHUDShown() ? "+" : "");
  std::snprintf(line, sizeof line, "t=%.3f run=%d%s front=%s:%lld windows=%zu chord=%s", d.loop().uptime(),
                program.isRunning() ? 1 : 0, program.isAskingModally() ? " asking" : "", front.c_str(),
                window, d.stackingOrder().size(), chord.c_str());
  return line;
}

std::string dumpWindows(const sim::SimDesktop& d) {
  std::string text;
  for (auto number : d.stackingOrder()) {
    const sim::SimWindow* w = d.window(number);
    const sim::SimApp* owner = w ? d.app(w->owner) : nullptr;
    if (!w || !owner || w->layer != 0) continue;
    char line[256];
    std::snprintf(line, sizeof line, "    #%lld %s \"%s\"%s%s%s%s %gx%g\n", static_cast<long long>(number),
                  owner->bundleID.value_or("?").c_str(), w->title.value_or("").c_str(),
                  w->minimized ? " minimized" : "", d.isOnScreen(*w) ? "" : " offscreen",
                  owner->hidden ? " hidden" : "",
                  w->spaces.empty() ? "" : (" space" + std::to_string(w->spaces.front())).c_str(),
                  w->bounds.width, w->bounds.height);
    text += line;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::uint64_t fnv(std::uint64_t hash, const std::string& text) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace

// Some people finished the set-up long ago, some start the program for the first time; some keep
// a zsh start-up file and an editor's keys; most look at a window smaller than the screen.
Start Start::draw(Random& random) {
  Start s;
  s.setUp = random.chance(0.7);
  s.asked = s.setUp && random.chance(0.5);
  s.logging = random.chance(0.3);
  s.zshrc = random.chance(0.8);
  s.editor = random.chance(0.6);
  s.keybindings = s.editor && random.chance(0.7);
  static const double scales[] = {0.5, 0.5, 0.75, 1.0};
  s.scale = scales[random.next() % 4];
  return s;
}

std::string Start::text() const {
  char line[128];
  std::snprintf(line, sizeof line, "setup=%d asked=%d log=%d zshrc=%d editor=%d keys=%d scale=%.2f", setUp,
                asked, logging, zshrc, editor, keybindings, scale);
  return line;
}

std::optional<Start> Start::parse(const std::string& text, std::string* error) {
  Start s;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const auto equals = word.find('=');
    const std::string key = word.substr(0, equals),
                      value = equals == std::string::npos ? "" : word.substr(equals + 1);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') {
      if (error) *error = "\"" + word + "\" is not NAME=NUMBER";
      return std::nullopt;
    }
    if (key == "scale" && number >= 0.5 && number <= 2)
      s.scale = number;
    else if (key == "setup")
      s.setUp = number != 0;
    else if (key == "asked")
      s.asked = number != 0;
    else if (key == "log")
      s.logging = number != 0;
    else if (key == "zshrc")
      s.zshrc = number != 0;
    else if (key == "editor")
      s.editor = number != 0;
    else if (key == "keys")
      s.keybindings = number != 0;
    else {
      if (error) *error = "\"" + word + "\" is no part of a run's start";
      return std::nullopt;
    }
  }
  return s;
}

double Simulation::isolatedSeconds(std::size_t steps) {
  // Several times what a run of that length takes on a loaded machine (some 300 steps a second):
  // only a hang reaches it.
  return 30 + 0.05 * static_cast<double>(steps);
}

RunResult Simulation::run(const RunOptions& options) {
  RunResult result;
  result.digest = 0xCBF29CE484222325ull;
  std::ofstream traceFile;
  if (!options.traceFile.empty()) traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
  auto trace = [&](const std::string& line) {
    if (traceFile) traceFile << line << "\n";
    if (options.trace) options.trace(line);
  };
  Random random(options.seed);
  // Drawn even when the run is told its start, so the steps drawn after it are the seed's.
  const Start drawn = Start::draw(random);
  result.start = options.start.value_or(drawn);
  const std::filesystem::path home = homeFor(options);
  if ((result.unmade = prepareHome(home, result.start))) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
  }
  {
    SimulatedProgram program(home, result.start.scale);
    Vocabulary vocabulary(program);
    Invariants invariants(program);
    const std::size_t total = options.replay.empty() ? options.steps : options.replay.size();
    std::size_t index = 0;
    bool stopped = false;

    // A broken invariant is traced, and kept unless it is one already known; true when kept.
    auto record = [&](const Violation& broken) {
      trace("broken: " + broken.invariant + ": " + broken.detail);
      const std::string said = broken.invariant + ": " + broken.detail;
      if (std::any_of(options.ignore.begin(), options.ignore.end(),
                      [&](const std::string& known) { return said.find(known) != std::string::npos; }))
        return false;
      if (!result.violation) result.violation = broken;
      return true;
    };
    // One step: drawn or replayed, performed, its pause passed, the invariants asked; false when
    // the run is over.
    auto next = [&]() -> bool {
      if (stopped || index >= total) return false;
      const Step step = options.replay.empty() ? vocabulary.draw(random) : options.replay[index];
      const std::size_t number = ++index;
      // Kept in the order the steps begin: a step may be under way while the next ones run (they
      // answer the question it made the program ask), and a replay begins them in this order.
      result.steps.push_back(step);
      if (options.begun) options.begun(step);
      const Invariants::Before before = invariants.before(step);
      vocabulary.perform(step);
      invariants.performed(step);
      program.pass(step.pause);
      // "Restart Velvix" started the program again once the old copy ended.
      if (!program.isRunning() && program.takeRestartRequest()) program.relaunchWhole();
      const std::string line = std::to_string(number) + " " + step.text() + " | " + observe(program);
      result.digest = fnv(result.digest, line + "\n");
      trace(line);
      // VELVIX_SIMULATE_DUMP=1 adds the desktop's windows to the trace, for reading a replay (the
      // digest is of the lines above alone).
      if (std::getenv("VELVIX_SIMULATE_DUMP")) trace(dumpWindows(program.desktop()));
      if (stopped) return false;
      for (const Violation& broken : invariants.after(step, before))
        if (record(broken) && !options.keepGoing) stopped = true;  // ends the run at the last step begun
      return !stopped;
    };
    program.whileModal = next;
    while (next()) {
    }
    // Every run ends as a session does: the program is asked to quit, and hands Command-Tab back.
    if (!result.violation) {
      const Step end{.verb = "quit-signal"};
      const Invariants::Before before = invariants.before(end);
      program.quitBySignal();
      program.pass(1);
      for (const Violation& broken : invariants.after(end, before)) record(broken);
    }
    program.whileModal = nullptr;
    result.virtualSeconds = program.loop().elapsed();
  }
  // VELVIX_SIMULATE_KEEP_HOME=1 keeps the home folder (its logs, settings and files) to look at.
  if (std::getenv("VELVIX_SIMULATE_KEEP_HOME")) {
    std::fprintf(stderr, "velvix_simulate: the run's home folder is kept at %s\n", home.c_str());
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  return result;
}

namespace {

// Two violations are one fault when they break the same invariant with the same words, whatever
// the numbers in them (a window's number, seconds): shrinking must not drift to another fault of
// the same invariant.
bool sameFault(const Violation& a, const Violation& b) {
  auto shape = [](const std::string& detail) {
    std::string words = detail.substr(0, detail.find(':'));
    std::erase_if(words, [](char c) { return c >= '0' && c <= '9'; });
    return words;
  };
  return a.invariant == b.invariant && shape(a.detail) == shape(b.detail);
}

}  // namespace

RunResult Simulation::shrink(const RunOptions& options, const RunResult& failed, double realSeconds) {
  if (!failed.violation) return failed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  RunResult best = failed;
  auto stillFails = [&](const std::vector<Step>& steps) {
    RunOptions tried = options;
    tried.start = failed.start;
    tried.replay = steps;
    tried.trace = nullptr;
    tried.traceFile.clear();
    // No attempt outlasts the time the shrinking has left (a hang would cost its whole deadline).
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    RunResult r = runIsolated(tried, std::max(1.0, std::min(isolatedSeconds(steps.size()), left)));
    if (!r.violation || !sameFault(*r.violation, *failed.violation)) return false;
    if (r.steps.size() <= best.steps.size()) best = r;
    return true;
  };
  std::size_t chunk = best.steps.size() / 2;
  while (chunk >= 1 && std::chrono::steady_clock::now() < deadline) {
    bool dropped = false;
    // The failing step stays last: only the ones before it are dropped.
    for (std::size_t at = 0; at + 1 < best.steps.size() && std::chrono::steady_clock::now() < deadline;) {
      std::vector<Step> candidate = best.steps;
      const std::size_t end = std::min(at + chunk, candidate.size() - 1);
      candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at),
                      candidate.begin() + static_cast<std::ptrdiff_t>(end));
      if (end > at && stillFails(candidate))
        dropped = true;
      else
        at += chunk;
    }
    if (!dropped) chunk /= 2;
  }
  // Shorter pauses fail faster and read better: each long one is tried at a tenth.
  for (std::size_t at = 0; at < best.steps.size() && std::chrono::steady_clock::now() < deadline; ++at) {
    if (best.steps[at].pause < 1) continue;
    std::vector<Step> candidate = best.steps;
    candidate[at].pause = std::round(candidate[at].pause * 100) / 1000;
    stillFails(candidate);
  }
  return best;
}

namespace {

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// What the child says of its run, one line each: a step begun, the violation, the end.
void childRun(const RunOptions& options, int out) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "velvix_simulate";
  char* argv[] = {name, nullptr};
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  QApplication application(argc, argv);
  RunOptions own = options;
  own.begun = [out](const Step& step) { writeAll(out, "step " + step.text() + "\n"); };
  const RunResult result = Simulation::run(own);
  if (result.unmade) writeAll(out, "unmade " + *result.unmade + "\n");
  if (result.violation)
    writeAll(out, "broken " + result.violation->invariant + "\t" + result.violation->detail + "\n");
  char end[96];
  std::snprintf(end, sizeof end, "end %016llx %.3f\n", static_cast<unsigned long long>(result.digest),
                result.virtualSeconds);
  writeAll(out, end);
}

}  // namespace

RunResult Simulation::runIsolated(const RunOptions& options, double realSeconds) {
  RunResult result;
  Random random(options.seed);
  result.start = options.start.value_or(Start::draw(random));
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    result.violation = Violation{"no-crash", std::string("could not start a run: ") + std::strerror(errno)};
    return result;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    result.violation = Violation{"no-crash", std::string("could not start a run: ") + std::strerror(errno)};
    return result;
  }
  if (child == 0) {
    ::close(ends[0]);
    childRun(options, ends[1]);
    ::close(ends[1]);
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string pending;
  bool ended = false, timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd fd{ends[0], POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto cut = pending.find('\n'); cut != std::string::npos; cut = pending.find('\n')) {
      const std::string line = pending.substr(0, cut);
      pending.erase(0, cut + 1);
      if (line.rfind("step ", 0) == 0) {
        if (auto step = Step::parse(line.substr(5), nullptr)) result.steps.push_back(*step);
      } else if (line.rfind("broken ", 0) == 0) {
        const auto tab = line.find('\t');
        result.violation =
            Violation{line.substr(7, tab - 7), tab == std::string::npos ? "" : line.substr(tab + 1)};
      } else if (line.rfind("unmade ", 0) == 0) {
        result.unmade = line.substr(7);
      } else if (line.rfind("end ", 0) == 0) {
        std::istringstream in(line.substr(4));
        std::string digest;
        in >> digest >> result.virtualSeconds;
        result.digest = std::strtoull(digest.c_str(), nullptr, 16);
        ended = true;
      }
    }
  }
  ::close(ends[0]);
  if (timedOut) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    result.violation = Violation{"no-hang", "the program stopped answering: the run did not end within " +
                                                std::to_string(static_cast<int>(realSeconds)) + " s"};
  } else if (WIFSIGNALED(status)) {
    result.violation =
        Violation{"no-crash", std::string("the program crashed: ") + strsignal(WTERMSIG(status))};
  } else if (!ended && !result.violation) {
    result.violation = Violation{
        "no-crash", "the run ended without a word (exit status " + std::to_string(WEXITSTATUS(status)) + ")"};
  }
  return result;
}

std::string Simulation::replayText(std::uint64_t seed, const Start& start, const RunResult& result) {
  std::ostringstream text;
  text << "# A run of scripts/simulate: replay it with scripts/simulate --replay FILE\n";
  text << "# seed " << seed << "\n";
  text << "# start " << start.text() << "\n";
  if (result.violation)
    text << "# broke " << result.violation->invariant << " at step " << result.steps.size() << ": "
         << result.violation->detail << "\n";
  for (const Step& step : result.steps) text << step.text() << "\n";
  return text.str();
}

std::optional<Simulation::Replay> Simulation::readReplay(const std::string& text, std::string* error) {
  Replay replay;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A file an editor saved with a byte-order mark reads as the same steps.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '#') {
      std::istringstream comment(line.substr(first + 1));
      std::string word;
      if (comment >> word && word == "start") {
        std::string rest, problem;
        std::getline(comment, rest);
        replay.start = Start::parse(rest, &problem);
        if (!replay.start) {
          if (error) *error = "line " + std::to_string(number) + ": " + problem;
          return std::nullopt;
        }
      } else if (word == "seed") {
        std::string value;
        comment >> value;
        char* end = nullptr;
        errno = 0;
        const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || value.front() == '-' || errno == ERANGE) {
          if (error) *error = "line " + std::to_string(number) + ": \"" + value + "\" is not a seed";
          return std::nullopt;
        }
        replay.seed = seed;
      }
      continue;
    }
    std::string problem;
    auto step = Step::parse(line.substr(first), &problem);
    if (!step) {
      if (error) *error = "line " + std::to_string(number) + ": " + problem;
      return std::nullopt;
    }
    if (!Vocabulary::isVerb(step->verb)) {
      if (error)
        *error =
            "line " + std::to_string(number) + ": \"" + step->verb + "\" is no step the simulation knows";
      return std::nullopt;
    }
    replay.steps.push_back(*step);
  }
  if (replay.steps.empty()) {
    if (error) *error = "it holds no steps";
    return std::nullopt;
  }
  return replay;
}

}  // namespace velvix::simulation
