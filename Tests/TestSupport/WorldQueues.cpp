/*
 * Builds queues by label: the file-work label gets one on the simulated loop, and any other label
 * gets a real serial queue.
 */
#include "TestSupport/WorldQueues.hpp"

#include "Platform/Linux/SerialQueue.hpp"
#include "Platform/Simulated/SimLoopQueue.hpp"
#include "Support/FileWork.hpp"

namespace velvix::test {

platform::SerialQueueMaker fileWorkOnTheLoop(sim::SimMainLoop& loop) {
  return [&loop](const std::string& label) -> std::unique_ptr<platform::TaskQueue> {
    if (label == FileWork::kQueueLabel)
      return std::make_unique<sim::SimLoopQueue>(loop, std::make_shared<const double>(0.0));
    return std::make_unique<platform::SerialQueue>(label);
  };
}

}  // namespace velvix::test
