#pragma once
// Gives an object up for the rest of the process instead of destroying it: a thread that hangs on
// a disk that stopped answering still uses it, and the process ends without waiting for that
// thread. The leak checker of a sanitized build is told that this one is meant.

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velvix {

template <typename T>
void giveUp(std::unique_ptr<T>& owned) {
  T* kept = owned.release();
#if defined(__SANITIZE_ADDRESS__)
  if (kept) __lsan_ignore_object(kept);
#else
  (void)kept;
#endif
}

}  // namespace velvix
