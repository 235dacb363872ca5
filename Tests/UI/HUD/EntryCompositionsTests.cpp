#include <gtest/gtest.h>

#include "TestSupport/QtTestApplication.hpp"
#include "UI/HUD/EntryCompositions.hpp"

namespace velvix {
namespace {

// A still taken again on every chord leaves no earlier compositions in the pixmap cache, and slots
// the cache dropped are forgotten.
TEST(EntryCompositionsTest, ASlotKeepsOnlyItsNewestCompositionAndDroppedOnesAreForgotten) {
  test::ensureQtApplication();
  QPixmapCache::clear();
  EntryCompositions compositions;
  QPixmap first(8, 8), second(8, 8);
  compositions.keep("win:7|still", "still.1", first);
  EXPECT_FALSE(first.isDetached());  // the cache holds it too
  compositions.keep("win:7|still", "still.2", second);
  EXPECT_TRUE(first.isDetached());
  EXPECT_EQ(compositions.find("win:7|still", "still.2").cacheKey(), second.cacheKey());
  QPixmapCache::clear();
  for (std::size_t i = 0; i < EntryCompositions::kForgetAbove; ++i)
    compositions.keep("win:" + std::to_string(100 + i), "still", first);
  EXPECT_EQ(compositions.size(), EntryCompositions::kForgetAbove);  // win:7 went with the cache's contents
  // Thousands of slots (a first chord over a large desktop) are still forgotten once dropped.
  for (int i = 0; i < 1000; ++i) compositions.keep("tab:" + std::to_string(i), "still", first);
  QPixmapCache::clear();
  for (int i = 0; i < 1000; ++i) compositions.keep("app:" + std::to_string(i), "still", first);
  EXPECT_EQ(compositions.size(), 1000u);
}

}  // namespace
}  // namespace velvix
