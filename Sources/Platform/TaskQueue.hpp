#pragma once
// Somewhere to run work one piece at a time, in order, away from the caller: a serial queue.
// The real one is a thread (SerialQueue); a simulated one turns on the virtual main loop.

#include <functional>
#include <memory>
#include <string>

namespace velvix::platform {

class TaskQueue {
 public:
  virtual ~TaskQueue() = default;
  virtual void async(std::function<void()> work) = 0;
};

// Makes the serial queues that keep slow work off the main loop: threads in the program. A world
// in virtual time makes queues that turn on its main loop instead, so that what they post back
// arrives at a virtual time that does not depend on how threads ran.
using SerialQueueMaker = std::function<std::unique_ptr<TaskQueue>(const std::string& label)>;

}  // namespace velvix::platform
