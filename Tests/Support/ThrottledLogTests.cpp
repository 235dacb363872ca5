#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Support/ThrottledLog.hpp"
#include "TestSupport/TestWorld.hpp"

namespace velvix {
namespace {

// A storm of refusals from several threads costs the log one line at once and one line when the
// second is over; a line after a quiet second is written at once again.
TEST(ThrottledLog, AStormIsWrittenAsOneLineASecond) {
  test::TestWorld world;
  world.defaults.set("debugLogging", true);
  ThrottledLog refusals(world.log(), world.loop);
  refusals.note("refused 0");
  std::vector<std::thread> storm;
  for (int t = 1; t <= 4; ++t)
    storm.emplace_back([&refusals, t] {
      for (int i = 0; i < 1000; ++i) refusals.note("refused " + std::to_string(t));
    });
  for (auto& thread : storm) thread.join();
  world.loop.advance(0.5);
  EXPECT_EQ(world.debugLines(), std::vector<std::string>{"refused 0"});

  world.loop.advance(0.5);
  const auto lines = world.debugLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with(" (and 3999 more like it within a second)")) << lines[1];

  world.loop.advance(1.0);
  refusals.note("refused later");
  EXPECT_EQ(world.debugLines().back(), "refused later");
  refusals.note("refused once more");
  world.loop.advance(1.0);
  EXPECT_EQ(world.debugLines().back(), "refused once more");
}

}  // namespace
}  // namespace velvix
