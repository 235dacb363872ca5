#include <gtest/gtest.h>

#include "UI/HUD/CellFrames.hpp"

namespace velvix {
namespace {

// Frames given in any order are found by index, the later of two for one index holding; a copy
// changed afterwards leaves the frames it was copied from as they were, and the reverse.
TEST(CellFramesTest, FramesAreFoundByIndexAndACopyChangesOnlyItself) {
  const CellFrames frames({{2, Rect{20, 0, 10, 10}}, {0, Rect{0, 0, 10, 10}}, {2, Rect{25, 0, 10, 10}}});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames.at(2).x, 25);
  EXPECT_FALSE(frames.contains(1));
  EXPECT_THROW(frames.at(1), std::out_of_range);

  CellFrames copy = frames;
  EXPECT_EQ(copy, frames);
  copy[1] = Rect{10, 0, 10, 10};
  copy[0].x = 5;
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames.at(0).x, 0);
  EXPECT_NE(copy, frames);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.at(1).x, 10);

  CellFrames original = copy;
  CellFrames changed = original;
  original[1].x = 99;
  EXPECT_EQ(changed.at(1).x, 10);
  CellFrames empty;
  empty[4] = Rect{1, 2, 3, 4};
  EXPECT_EQ(CellFrames().size(), 0u);
  EXPECT_EQ(empty.begin()->first, 4);
}

}  // namespace
}  // namespace velvix
