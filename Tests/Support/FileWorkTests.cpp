#include <algorithm>
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Linux/SerialQueue.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"
#include "Support/FileWork.hpp"
#include "TestSupport/Eventually.hpp"

namespace velvix {
namespace {

// On a thread of its own, as in the program: every piece runs off the main thread, its result
// comes back on it, and a lane's pieces not yet begun give way to its latest.
TEST(FileWork, PiecesRunOffTheLoopAndALanesLatestAlwaysLands) {
  sim::SimMainLoop loop;
  FileWork work(loop, std::make_unique<platform::SerialQueue>(FileWork::kQueueLabel));
  FileWork::Lane lane;
  std::vector<int> landed;
  std::atomic<int> onMainThread{0};
  for (int i = 0; i < 200; ++i)
    work.run<int>(
        lane,
        [&loop, &onMainThread, i](bool) -> std::optional<int> {
          if (loop.isMainThread()) ++onMainThread;
          return i;
        },
        [&](int result) {
          EXPECT_TRUE(loop.isMainThread());
          landed.push_back(result);
        });
  ASSERT_TRUE(
      loop.runUntil([&] { return !landed.empty() && landed.back() == 199; }, std::chrono::seconds(20)));
  EXPECT_EQ(onMainThread, 0);
  EXPECT_TRUE(std::is_sorted(landed.begin(), landed.end()));

  // A piece that finds its file being written is tried again on the loop's clock, and goes ahead
  // once the wait is over.
  std::atomic<int> tries{0};
  std::optional<bool> wentAhead;
  work.run<bool>(
      lane,
      [&tries](bool goAhead) -> std::optional<bool> {
        ++tries;
        return goAhead ? std::optional(true) : std::nullopt;
      },
      [&](bool result) { wentAhead = result; });
  ASSERT_TRUE(test::eventually([&] {
    loop.advance(FileWork::kRetryInterval);
    return wentAhead.has_value();
  }));
  EXPECT_GE(tries, static_cast<int>(FileWork::kWriterWait / FileWork::kRetryInterval) / 2);
  EXPECT_GE(loop.uptime(), FileWork::kWriterWait);
}

}  // namespace
}  // namespace velvix
