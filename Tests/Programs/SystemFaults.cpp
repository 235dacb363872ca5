// Loaded into a program under test (LD_PRELOAD) to stand for a system that fails it:
// - a disk that stopped answering, as a home folder on a network that went away does: every write
//   or flush to a file whose path holds one of the colon-separated parts of VELVIX_TEST_HUNG_FILES
//   never returns;
// - a system that refuses threads, as it does past `ulimit -u`: while VELVIX_TEST_THREADS_ALLOWED
//   threads started through it run, a further one is refused with EAGAIN.
// Everything else passes on to the C library. The check on each write is safe in a signal handler
// (the program's own handler writes to a pipe).

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostParts = 8;
char gParts[kMostParts][256];
int gCount = 0;
long gThreadsAllowed = -1;  // -1: every thread is allowed
std::atomic<long> gThreadsRunning{0};

__attribute__((constructor)) void readFaults() {
  if (const char* allowed = std::getenv("VELVIX_TEST_THREADS_ALLOWED")) gThreadsAllowed = std::atol(allowed);
  const char* all = std::getenv("VELVIX_TEST_HUNG_FILES");
  for (const char* at = all; at && *at && gCount < kMostParts;) {
    const char* end = std::strchr(at, ':');
    const std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
    if (length > 0 && length < sizeof gParts[0]) {
      std::memcpy(gParts[gCount], at, length);
      gParts[gCount++][length] = '\0';
    }
    at = end ? end + 1 : nullptr;
  }
}

bool isHung(int fd) {
  if (gCount == 0 || fd < 0) return false;
  char link[32] = "/proc/self/fd/";
  char digits[16];
  int n = 0;
  for (int value = fd; n == 0 || value > 0; value /= 10) digits[n++] = static_cast<char>('0' + value % 10);
  std::size_t at = std::strlen(link);
  while (n > 0) link[at++] = digits[--n];
  link[at] = '\0';
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  for (int i = 0; i < gCount; ++i)
    if (std::strstr(target, gParts[i])) return true;
  return false;
}

[[noreturn]] void hang() {
  for (;;) ::pause();  // signals are still handled; the call never returns
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (isHung(fd)) hang();
  return real(fd, data, size);
}

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (isHung(fd)) hang();
  return real(fd);
}

namespace {

struct Start {
  void* (*routine)(void*);
  void* argument;
};

void* counted(void* raw) {
  const Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  void* result = start.routine(start.argument);
  --gThreadsRunning;
  return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  static const auto real =
      next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (gThreadsAllowed < 0) return real(thread, attributes, routine, argument);
  if (++gThreadsRunning > gThreadsAllowed) {
    --gThreadsRunning;
    return EAGAIN;
  }
  const int result = real(thread, attributes, counted, new Start{routine, argument});
  if (result != 0) --gThreadsRunning;
  return result;
}
