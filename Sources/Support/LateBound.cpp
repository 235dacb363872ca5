/*
 * Reports the early use on standard error, flushes it, then aborts the process.
 */
#include "Support/LateBound.hpp"

#include <cstdio>
#include <cstdlib>

namespace velvix::latebound {

void usedBeforeBinding(const char* what) {
  std::fprintf(stderr, "%s was used before the composition root connected it\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace velvix::latebound
