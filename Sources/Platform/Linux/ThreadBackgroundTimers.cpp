/*
 * Runs each repeating task on a thread of its own, which sleeps on a condition variable until the
 * due time, runs the work with the mutex released, then moves the due time on by one interval.
 * setInterval and cancel change that state under the same mutex and notify the thread so it
 * rechecks at once; the destructor cancels, then joins.
 */
#include "Platform/Linux/ThreadBackgroundTimers.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "Platform/Linux/StartThread.hpp"

#include <pthread.h>

namespace velvix::platform {
namespace {

using Clock = std::chrono::steady_clock;

class ThreadTask final : public RepeatingTask {
 public:
  ThreadTask(const std::string& label, double interval, std::function<void()> work)
      : interval_(toDuration(interval)), next_(Clock::now() + interval_), work_(std::move(work)) {
    thread_ = startThread(label, [this, label] {
      ::pthread_setname_np(::pthread_self(), label.substr(0, 15).c_str());
      run();
    });
  }
  ~ThreadTask() override {
    cancel();
    if (thread_.joinable()) thread_.join();
  }

  void setInterval(double seconds) override {
    std::lock_guard lock(mutex_);
    interval_ = toDuration(seconds);
    // The schedule restarts from now: an interval of 5 seconds set at time t gives the next run at
    // t+5, whatever was due before.
    next_ = Clock::now() + interval_;
    wake_.notify_all();
  }

  void cancel() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
  }

 private:
  static Clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      if (wake_.wait_until(lock, next_, [this] { return stopped_ || Clock::now() >= next_; }) && !stopped_) {
        next_ += interval_;
        // With an interval of 1 second and work that took 3.5 seconds, next_ is still past, so the
        // next run comes 1 second from now instead of several back to back.
        if (next_ < Clock::now()) next_ = Clock::now() + interval_;  // never queue up missed runs
        lock.unlock();
        work_();
        lock.lock();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::duration interval_;
  Clock::time_point next_;
  std::function<void()> work_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<RepeatingTask> ThreadBackgroundTimers::every(const std::string& label, double interval,
                                                             std::function<void()> work) {
  return std::make_unique<ThreadTask>(label, interval, std::move(work));
}

}  // namespace velvix::platform
