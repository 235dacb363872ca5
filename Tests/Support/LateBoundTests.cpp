/*
 * Checks a handle that is bound to its target after construction and then reaches it through ->
 * and *. Before binding, any use stops the program with a message naming the handle.
 */
#include "Support/LateBound.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvix {
namespace {

struct Inventory {
  std::string name = "before";
};

TEST(LateBound, ABoundHandleReachesItsTargetAsItIsThen) {
  Inventory inventory;
  LateBound<Inventory> handle{"the inventory"};
  EXPECT_FALSE(handle.isBound());
  handle.bind(inventory);
  // The handle refers to the object itself, so a change made after binding is visible through it.
  inventory.name = "after";
  EXPECT_TRUE(handle.isBound());
  EXPECT_EQ(handle->name, "after");
  EXPECT_EQ(&*handle, &inventory);
}

TEST(LateBoundDeathTest, AUseBeforeBindingStopsTheProgramNamingWhatWasUsed) {
  // The threadsafe style re-runs the test binary in the child process rather than only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LateBound<Inventory> handle{"the inventory"};
  EXPECT_DEATH((void)handle->name, "the inventory was used before the composition root connected it");
}

}  // namespace
}  // namespace velvix
