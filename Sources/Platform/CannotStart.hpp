#pragma once
// What a part that cannot be built throws when the system refuses it what it needs to run at all
// (a thread, memory): the message names what could not be had and why, for the person who started
// the program. Caught where the program starts, which ends the launch with it.

#include <stdexcept>
#include <string>

namespace velvix::platform {

class CannotStart : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velvix::platform
