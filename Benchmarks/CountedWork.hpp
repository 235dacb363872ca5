#pragma once
// Instruction counts of the work a benchmark times, for the rows a loaded machine makes too noisy
// to judge by the clock. scripts/bench-instructions runs such a benchmark under callgrind with
// collection off; the benchmark turns it on only around the work it times, for a fixed number of
// iterations, so the count divides by a known number. Outside callgrind both do nothing.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELVIX_BENCH_CALLGRIND 1
#endif

#include <cstdlib>

#include <benchmark/benchmark.h>

namespace velvix::bench {

// Iterations of a counted benchmark under callgrind.
inline constexpr int kCountedIterations = 8;

inline bool underCallgrind() {
#ifdef VELVIX_BENCH_CALLGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// Runs `work`, counted when under callgrind.
template <class Work>
void counted(Work&& work) {
#ifdef VELVIX_BENCH_CALLGRIND
  CALLGRIND_TOGGLE_COLLECT;
  work();
  CALLGRIND_TOGGLE_COLLECT;
#else
  work();
#endif
}

// The allocator sorts the small blocks freed since its last larger request at its next ones, up to
// some thousands a request. A benchmark whose set-up between iterations frees some hundred
// thousand (an inventory of tens of thousands of entries placed anew) has that sorting done here,
// outside the time measured, as the program's own loop does in the seconds between a browser's
// report and a key press; else the timed work pays for the set-up's freeing.
inline void settleAllocator() {
  for (int request = 0; request < 64; ++request) {
    void* block = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}

// For BENCHMARK(...)->Apply: a fixed number of iterations under callgrind.
inline void fixedIterationsUnderCallgrind(benchmark::internal::Benchmark* b) {
  if (underCallgrind()) b->Iterations(kCountedIterations);
}

}  // namespace velvix::bench
