#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Simulation/Simulation.hpp"
#include "Simulation/Vocabulary.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/TempFolder.hpp"

// The simulation tester is only as good as its promise: a seed is a run, byte for byte, a run's
// steps replayed are the same run, and what it is given wrongly is refused plainly.

namespace velvix::simulation {
namespace {

constexpr double kBound = 300;  // real seconds an isolated run of a few hundred steps may take

RunOptions options(const test::TempFolder& work, std::uint64_t seed, std::size_t steps) {
  RunOptions o;
  o.seed = seed;
  o.steps = steps;
  o.work = work.path();
  return o;
}

TEST(Simulation, ASeedIsOneRunAndItsStepsReplayedAreTheSameRun) {
  test::TempFolder work;
  const RunResult first = Simulation::runIsolated(options(work, 7, 250), kBound);
  const RunResult again = Simulation::runIsolated(options(work, 7, 250), kBound);
  ASSERT_FALSE(first.steps.empty());
  EXPECT_EQ(first.steps, again.steps);
  EXPECT_EQ(first.digest, again.digest);
  EXPECT_NE(first.digest, Simulation::runIsolated(options(work, 8, 250), kBound).digest);

  // Written as a replay file and read back, the steps make the same run.
  std::string problem;
  const auto replay = Simulation::readReplay(Simulation::replayText(7, first.start, first), &problem);
  ASSERT_TRUE(replay) << problem;
  EXPECT_EQ(replay->seed, 7u);
  RunOptions replayed = options(work, replay->seed, 0);
  replayed.start = replay->start;
  replayed.replay = replay->steps;
  EXPECT_EQ(Simulation::runIsolated(replayed, kBound).digest, first.digest);
}

// A run whose world cannot be made (a full disk; here a file where its folder goes) judges nothing:
// it says why, rather than crashing or breaking an invariant over a world it never had.
TEST(Simulation, ARunWhoseWorldCannotBeMadeSaysSoAndJudgesNothing) {
  test::TempFolder work;
  std::ofstream(work.path() / "not a folder") << "x";
  RunOptions o = options(work, 7, 50);
  o.work = work.path() / "not a folder";
  const RunResult result = Simulation::runIsolated(o, kBound);
  ASSERT_TRUE(result.unmade);
  EXPECT_NE(result.unmade->find("could not make"), std::string::npos) << *result.unmade;
  EXPECT_FALSE(result.violation);
  EXPECT_TRUE(result.steps.empty());
}

TEST(Simulation, EveryVerbOfTheVocabularyRunsWhateverTheProgramsState) {
  // Each verb at the start, then with the chord held and after a quit: none may crash or hang the
  // run, whatever exists when it comes.
  test::TempFolder work;
  std::vector<Step> steps;
  for (const auto& verb : Vocabulary::verbs()) steps.push_back({verb, {0.37, 0.81, 0.05}, 0.3});
  steps.push_back({"press-control", {}, 0.1});
  for (const auto& verb : Vocabulary::verbs()) steps.push_back({verb, {0.91, 0.12, 0.66}, 0.05});
  RunOptions o = options(work, 3, 0);
  o.replay = steps;
  o.keepGoing = true;
  const RunResult result = Simulation::runIsolated(o, kBound);
  EXPECT_EQ(result.steps.size(), steps.size());
  if (result.violation) EXPECT_NE(result.violation->invariant, "no-crash") << result.violation->detail;
  if (result.violation) EXPECT_NE(result.violation->invariant, "no-hang") << result.violation->detail;
}

TEST(Simulation, EveryReplayOfAMendedFaultHolds) {
  // Each file is the shrunk run that once broke an invariant; the fault is mended, so it holds.
  test::TempFolder work;
  const auto folder = std::filesystem::path(VELVIX_SOURCE_DIR) / "Tests" / "Simulation" / "Replays";
  int replays = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string problem;
    const auto replay = Simulation::readReplay(text, &problem);
    ASSERT_TRUE(replay) << entry.path() << ": " << problem;
    RunOptions o = options(work, replay->seed, 0);
    o.start = replay->start;
    o.replay = replay->steps;
    const RunResult result = Simulation::runIsolated(o, kBound);
    EXPECT_FALSE(result.violation) << entry.path().filename() << " broke " << result.violation->invariant
                                   << ": " << result.violation->detail;
    ++replays;
  }
  EXPECT_GT(replays, 0);
}

TEST(Simulation, AReplayIsTheSameRunWhereverTheSimulationsProgramLies) {
  // scripts/simulate runs a copy of the program from a folder of its own; the replay it writes is
  // run again from the build, and by the suite. A first launch with the set-up window open went
  // another way when the copy found none of the application's resources beside it.
  test::TempFolder work;
  const std::filesystem::path built = std::filesystem::path(VELVIX_BINARY_DIR) / "velvix_simulate";
  const std::filesystem::path copy = work.path() / "elsewhere" / "velvix_simulate";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(built, copy);
  std::ofstream(work.path() / "steps.txt") << "# seed 5086\n# start setup=0 asked=0 log=0 zshrc=1 editor=0 "
                                              "keys=0 scale=0.50\nkey 0.7572 +0.131\n";
  const auto digest = [&](const std::filesystem::path& program) {
    test::ChildProcess child(
        program.string(), {"--replay", (work.path() / "steps.txt").string(), "--work", work.path().string()});
    const std::string said = child.read(4096, std::chrono::seconds(60));
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(60)), 0) << said;
    const auto at = said.find("digest ");
    return at == std::string::npos ? said : said.substr(at, said.find('\n', at) - at);
  };
  EXPECT_EQ(digest(copy), digest(built));
}

TEST(Simulation, ABadSeedOrReplayIsRefusedWithItsReasonAndStatusTwo) {
  test::TempFolder work;
  const std::string program = std::string(VELVIX_BINARY_DIR) + "/velvix_simulate";
  // What it says on either stream, and how it ends.
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {program, "--work", work.path().string()});
    arguments.insert(arguments.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1"});
    test::ChildProcess child("/bin/sh", arguments);
    std::string said = child.read(4096);
    return std::make_pair(child.waitForExit(), said);
  };
  {
    const auto [status, said] = run({"--seed", "twelve"});
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("--seed wants a whole number, not \"twelve\""), std::string::npos) << said;
  }
  {
    const auto [status, said] = run({"--replay", (work.path() / "absent.txt").string()});
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("cannot read the replay file"), std::string::npos) << said;
  }
  {
    std::ofstream(work.path() / "bad.txt") << "# seed 4\npress-control +0.1\nfly-away 0.5 +0.1\n";
    const auto [status, said] = run({"--replay", (work.path() / "bad.txt").string()});
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("line 3: \"fly-away\" is no step the simulation knows"), std::string::npos) << said;
  }
  {
    // A pipe nobody writes to is refused at once rather than waited on.
    const auto fifo = work.path() / "steps.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto [status, said] = run({"--replay", fifo.string()});
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("is not a file"), std::string::npos) << said;
  }
  {
    std::ofstream(work.path() / "choice.txt") << "tab 1.5 +0.1\n";
    const auto [status, said] = run({"--replay", (work.path() / "choice.txt").string()});
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("the choice 1.5 is not in [0, 1)"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace velvix::simulation
