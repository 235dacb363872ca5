#pragma once
// The serial queues of a test world: the installers' work on the user's files takes its turns on
// the virtual loop, so a test drives it (and its waits) with the clock; the rest of the slow work
// keeps the threads the program gives it, which the tests of real threads rely on.

#include "Platform/Simulated/SimMainLoop.hpp"
#include "Platform/TaskQueue.hpp"

namespace velvix::test {

platform::SerialQueueMaker fileWorkOnTheLoop(sim::SimMainLoop& loop);

}  // namespace velvix::test
