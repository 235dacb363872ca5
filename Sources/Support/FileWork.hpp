#pragma once
// The installers' work on the user's files, away from the main loop: one piece at a time on a
// queue of its own (a thread in the program, turns of the virtual main loop in a test world), each
// result handed back to the main loop, so a slow disk or a file another program holds never
// stalls the switcher. A piece that finds a file another program is writing is tried again a
// moment later, timed by the main loop's clock, and goes ahead once the wait is over. A piece of a
// lane that has not begun yet gives way to the lane's next one, which does everything it would.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Linux/UserTextFile.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/TaskQueue.hpp"

namespace velvix {

class FileWork {
 public:
  static constexpr double kRetryInterval = 0.05;
  // How long a piece waits for another program's write before it goes ahead.
  static constexpr double kWriterWait = UserTextFile::kWriterWait;

  // A run of pieces where only the latest counts (one installer's reconciles).
  class Lane {
   public:
    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

   private:
    friend class FileWork;
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  };

  // The label of the serial queue the pieces run on.
  static constexpr const char* kQueueLabel = "com.kolvi.velvix.user-files";

  // Runs the pieces on `queue` (a thread in the program, turns of a virtual loop in a world in
  // virtual time), which it keeps until it goes; results come back on `loop`.
  FileWork(platform::MainLoop& loop, std::unique_ptr<platform::TaskQueue> queue);
  ~FileWork();
  FileWork(const FileWork&) = delete;
  FileWork& operator=(const FileWork&) = delete;

  // `work(goAhead)` runs on the queue and gives its result, or nothing while a file it needs is
  // being written by another program; it is then tried again, with goAhead once kWriterWait has
  // passed. `done` receives the result on the main loop. `work` and `done` must hold what they
  // use: either may run after its requester has gone (`done` should check that it has not).
  template <typename Result>
  void run(Lane& lane, std::function<std::optional<Result>(bool goAhead)> work,
           std::function<void(Result)> done);

  // The same work done here and now, for a caller that may wait: it sleeps while a file is
  // being written, kWriterWait at most.
  template <typename Result>
  static Result now(const std::function<std::optional<Result>(bool goAhead)>& work);

 private:
  struct Shared {
    Shared(platform::TaskQueue* q, platform::MainLoop& l) : queue(q), loop(l) {}
    platform::TaskQueue* queue = nullptr;  // none once the owner is going
    platform::MainLoop& loop;
    // Set as the owner goes (the program quits): pieces not begun are left to the next launch.
    std::atomic<bool> stopping{false};
  };
  template <typename Result>
  static void attempt(std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<std::uint64_t>> latest,
                      std::uint64_t generation, double deadline,
                      std::function<std::optional<Result>(bool)> work, std::function<void(Result)> done);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<platform::TaskQueue> queue_;
};

template <typename Result>
void FileWork::run(Lane& lane, std::function<std::optional<Result>(bool goAhead)> work,
                   std::function<void(Result)> done) {
  const std::uint64_t generation = ++*lane.latest_;
  attempt<Result>(shared_, lane.latest_, generation, shared_->loop.uptime() + kWriterWait, std::move(work),
                  std::move(done));
}

template <typename Result>
void FileWork::attempt(std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<std::uint64_t>> latest,
                       std::uint64_t generation, double deadline,
                       std::function<std::optional<Result>(bool)> work, std::function<void(Result)> done) {
  if (!shared->queue) return;
  shared->queue->async(
      [shared, latest, generation, deadline, work = std::move(work), done = std::move(done)]() mutable {
        if (latest->load() != generation) return;  // a later piece of the lane does it all
        if (shared->stopping) return;
        auto result = work(shared->loop.uptime() >= deadline);
        if (result) {
          shared->loop.post(
              [done = std::move(done), result = std::move(*result)]() mutable { done(std::move(result)); });
          return;
        }
        // Tried again on the main loop's clock: a test world's virtual time drives the wait.
        shared->loop.postAfter(kRetryInterval, [shared, latest, generation, deadline, work = std::move(work),
                                                done = std::move(done)]() mutable {
          if (latest->load() == generation)
            attempt<Result>(shared, latest, generation, deadline, std::move(work), std::move(done));
        });
      });
}

template <typename Result>
Result FileWork::now(const std::function<std::optional<Result>(bool goAhead)>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const bool goAhead =
        std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(kWriterWait);
    if (auto result = work(goAhead)) return std::move(*result);
    UserTextFile::pauseForWriter();
  }
}

}  // namespace velvix
