// How fast the simulation tester plays the whole program: steps a second of one seed's run, in
// this process, the program's launch included. CI's budget of seeds is sized by it.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "Simulation/Simulation.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/TempFolder.hpp"

namespace velvix {
namespace {

void BM_FullProgramUnderRandomSteps(benchmark::State& state) {
  test::ensureQtApplication();
  test::TempFolder work;
  std::uint64_t seed = 1;
  std::size_t steps = 0;
  for (auto _ : state) {
    simulation::RunOptions options;
    options.seed = seed++;
    options.steps = static_cast<std::size_t>(state.range(0));
    options.work = work.path();
    const simulation::RunResult result = simulation::Simulation::run(options);
    steps += result.steps.size();
  }
  state.counters["steps_per_second"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullProgramUnderRandomSteps)->Arg(500)->Iterations(4)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velvix
