#include "Platform/Linux/FreedMemory.hpp"

#include <malloc.h>

#include <atomic>

namespace velvix::platform {

namespace {
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;  // the allocator's own upper bound
constexpr int kKeptAtHeapEnd = 64 * 1024 * 1024;
// The allocator's bounds belong to the process: a process that never asked to keep freed memory
// (a test, a benchmark) gets the small bound back after a return, as the allocator had it.
std::atomic<bool> keeping{false};
}  // namespace

void keepFreedMemoryWhileWorking() {
  keeping = true;
  // Set, these bounds also stop the allocator from moving them itself as blocks are freed.
  ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  ::mallopt(M_TRIM_THRESHOLD, kKeptAtHeapEnd);
  // Every thread that allocates (the toolkit's pool that scales and converts pictures, the serial
  // queues) would get a heap of its own, up to eight a core, each keeping what was freed in it.
  ::mallopt(M_ARENA_MAX, 2);
}

void returnFreedMemory() {
  // The heap of a thread other than the first hands back the free space at its end only when a
  // free there finds more of it than the trim threshold; malloc_trim leaves that end alone. So
  // the threshold is lowered for a moment and one block of 96 KiB, enough for the heap to look at
  // its end, is freed on this thread.
  ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  void* volatile block = ::malloc(96 * 1024);
  ::free(block);
  // Then the free pages of every heap, not only those at the end of one.
  ::malloc_trim(0);
  if (keeping) ::mallopt(M_TRIM_THRESHOLD, kKeptAtHeapEnd);
}

}  // namespace velvix::platform
