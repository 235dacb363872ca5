/*
 * Checks a set of 64-bit integers: insert reports whether the value was new, and contains, size,
 * empty and clear behave accordingly. The values include the type's two extremes, runs of
 * neighbours, and large power-of-two multiples, many enough to make the set grow.
 */
#include "Support/IntegerSet.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace velvix {
namespace {

TEST(IntegerSet, HoldsEachValueOnceThroughGrowthAndTheExtremes) {
  IntegerSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(0));
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // The lowest value goes in once; a second insert returns false.
  EXPECT_TRUE(set.insert(lowest));
  EXPECT_FALSE(set.insert(lowest));
  EXPECT_TRUE(set.contains(lowest));
  // Runs of neighbouring values and multiples of large powers of two, well past the first table.
  for (std::int64_t v = -500; v < 3000; ++v) EXPECT_TRUE(set.insert(v * 3));
  for (std::int64_t v = 1; v <= 40; ++v) EXPECT_TRUE(set.insert(v << 20));
  EXPECT_TRUE(set.insert(highest));
  // 2997 is 999 × 3, already added by the loop above, so insert returns false.
  EXPECT_FALSE(set.insert(2997));
  // The lowest value, 3500 multiples of 3 (v from -500 to 2999), 40 shifted values all above 9000,
  // and the highest value.
  EXPECT_EQ(set.size(), 1u + 3500u + 40u + 1u);
  for (std::int64_t v = -1600; v < 9100; ++v)
    EXPECT_EQ(set.contains(v), v % 3 == 0 && v >= -1500 && v < 9000) << v;
  EXPECT_TRUE(set.contains(highest) && set.contains(lowest) && set.contains(5ll << 20));
  // The highest value's neighbour was never added.
  EXPECT_FALSE(set.contains(highest - 1));
}

TEST(IntegerSet, HoldsNothingOnceClearedAndTakesEachValueAgain) {
  IntegerSet set;
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  set.insert(lowest);
  for (std::int64_t v = 0; v < 100; ++v) set.insert(v);
  set.clear();
  EXPECT_TRUE(set.empty());
  // After clear, even the lowest value is gone.
  EXPECT_FALSE(set.contains(lowest));
  for (std::int64_t v = 0; v < 100; ++v) EXPECT_FALSE(set.contains(v)) << v;
  // Each cleared value can be added again as new.
  EXPECT_TRUE(set.insert(lowest));
  EXPECT_TRUE(set.insert(42));
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace velvix
