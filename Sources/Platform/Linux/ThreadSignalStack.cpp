#include "Platform/Linux/ThreadSignalStack.hpp"

#include <algorithm>
#include <csignal>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velvix::platform {
namespace {

// Every thread's stack is as long, one guard page below it included.
std::size_t gLength = 0;
std::size_t gPage = 0;
// The thread's stack is kept as the thread's value of this key, whose destructor removes and
// unmaps it when the thread ends. Not a thread-local object: registering its destructor takes
// memory, and the C library ends the process when that fails (a process short of memory, as under
// ulimit -v), while a key's value is set or refused without ending anything.
pthread_key_t gKey;
bool gKeyMade = false;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;

void release(void* memory) {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(memory, gLength);
}

void prepare() {
  gPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const long wanted = ::sysconf(_SC_SIGSTKSZ);
  const std::size_t size =
      std::max<std::size_t>(ThreadSignalStack::kMinimumSize, wanted > 0 ? wanted * 4 : 0);
  gLength = (size + gPage - 1) / gPage * gPage + gPage;
  gKeyMade = ::pthread_key_create(&gKey, release) == 0;
}

}  // namespace

bool ThreadSignalStack::ensureForThisThread() {
  ::pthread_once(&gOnce, prepare);
  if (gKeyMade && ::pthread_getspecific(gKey)) return true;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
  if (!gKeyMade) return false;  // it could not be released when the thread ends
  void* memory =
      ::mmap(nullptr, gLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  ::mprotect(memory, gPage, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + gPage;
  stack.ss_size = gLength - gPage;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, gLength);
    return false;
  }
  if (::pthread_setspecific(gKey, memory) != 0) {
    release(memory);
    return false;
  }
  return true;
}

}  // namespace velvix::platform
