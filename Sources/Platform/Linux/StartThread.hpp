#pragma once
// Starts a thread that a part cannot run without, with its own alternate signal stack. When the
// system refuses the thread (too many processes or threads, no room for its stack), the part cannot
// be built: CannotStart names the thread and the reason, instead of the bare error that would end
// the program where nobody catches it.

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "Platform/CannotStart.hpp"
#include "Platform/Linux/ThreadSignalStack.hpp"

namespace velvix::platform {

template <typename Work>
std::thread startThread(const std::string& purpose, Work&& work) {
  try {
    return std::thread([work = std::forward<Work>(work)]() mutable {
      ThreadSignalStack::ensureForThisThread();
      work();
    });
  } catch (const std::system_error& error) {
    throw CannotStart("could not start a thread for " + purpose + " (" + error.code().message() + ")");
  }
}

}  // namespace velvix::platform
