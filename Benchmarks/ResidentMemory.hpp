#pragma once
// The benchmark process's resident memory, for the rows that judge memory.

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace velvix::bench {

inline long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The resident set once two readings a tenth of a second apart agree (at most 5 s): memory that
// another thread frees settles first.
inline long settledResidentBytes() {
  long last = residentBytes();
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long now = residentBytes();
    if (now == last) break;
    last = now;
  }
  return last;
}

}  // namespace velvix::bench
