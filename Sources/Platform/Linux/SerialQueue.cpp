/*
 * Runs submitted work one piece at a time, in order, on a single thread. async appends under the
 * mutex and wakes the thread; run takes the front piece, runs it with the mutex released, then
 * clears busy_, counts it in finished_ and wakes the drain methods waiting on idle_. The
 * destructor only sets stopping_; run returns once the deque is empty, so queued work still runs
 * before the join.
 */
#include "Platform/Linux/SerialQueue.hpp"

#include <chrono>

#include "Platform/Linux/StartThread.hpp"
namespace velvix::platform {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_(startThread("the queue " + label_, [this] { run(); })) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SerialQueue::drain() {
  if (isCurrent()) return;  // draining from inside would wait for itself
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return work_.empty() && !busy_; });
}

bool SerialQueue::drainFor(double stall) {
  if (isCurrent()) return true;
  const auto span = std::chrono::duration<double>(stall);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Each round takes a fresh count of finished_, so the stall clock restarts whenever a piece
    // finishes: with stall 2, pieces of 1 second each keep it waiting, while one piece running 3
    // seconds gives false after 2.
    const std::uint64_t before = finished_;
    if (idle_.wait_for(lock, span,
                       [this, before] { return (work_.empty() && !busy_) || finished_ != before; })) {
      if (work_.empty() && !busy_) return true;
      continue;  // progress: wait on
    }
    return false;
  }
}

bool SerialQueue::drainUntil(std::chrono::steady_clock::time_point deadline) {
  if (isCurrent()) return true;
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return work_.empty() && !busy_; });
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
    if (work_.empty()) return;  // stopping, and everything queued has run
    auto work = std::move(work_.front());
    work_.pop_front();
    // busy_ covers the time the lock is released, so a drain does not take the empty deque for
    // idle while the popped piece still runs.
    busy_ = true;
    lock.unlock();
    work();
    lock.lock();
    busy_ = false;
    ++finished_;
    idle_.notify_all();
  }
}

}  // namespace velvix::platform
