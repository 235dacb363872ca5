/*
 * Drives the simulated Accessibility layer against a simulated desktop and main loop. The
 * desktop's wait callback spends simulated seconds on the loop, so a message that times out shows
 * as elapsed loop time. The tests cover the cap on the desktop's record of performed actions, the
 * choice of messaging time-out, and how calls on a closed window's element fail.
 */
#include <gtest/gtest.h>

#include "Platform/Simulated/SimAccessibility.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"

namespace velvix {
namespace {

using platform::AXError;
using sim::SimAccessibility;

// Every switch raises a window through Accessibility: the record of what was performed keeps the
// latest actions only, not a day's.
TEST(SimAccessibility, TheRecordOfPerformedActionsKeepsTheLatestOnly) {
  sim::SimMainLoop loop;
  // Waits go to loop.spend, which is what makes loop.elapsed() measure time-outs below.
  sim::SimDesktop desktop{loop, [&loop](double seconds) { loop.spend(seconds); }};
  SimAccessibility ax(desktop);
  const auto app = desktop.launch({.bundleID = "com.example.app", .name = "App"});
  const auto first = desktop.addWindow(app), second = desktop.addWindow(app);
  // Filling the record to its cap with raises of the first window, then raising the second, checks
  // that the size stays at the cap and the newest entry is kept.
  for (std::size_t i = 0; i < sim::SimDesktop::kPerformedActionsKept; ++i)
    ASSERT_EQ(ax.performAction(SimAccessibility::windowElement(first), platform::AXAction::kRaise),
              AXError::success);
  ASSERT_EQ(ax.performAction(SimAccessibility::windowElement(second), platform::AXAction::kRaise),
            AXError::success);
  EXPECT_EQ(desktop.performedActions.size(), sim::SimDesktop::kPerformedActionsKept);
  // The entry is text, so it is searched for the second window's number.
  EXPECT_NE(desktop.performedActions.back().find(std::to_string(second)), std::string::npos);
}

// An application that answers nothing costs each message its element's time-out: the window's
// own, else its application's, else the platform's; a closed window's element is no longer one.
TEST(SimAccessibility, AWindowsOwnTimeOutRulesItsMessagesAndAClosedWindowsElementIsInvalid) {
  sim::SimMainLoop loop;
  sim::SimDesktop desktop{loop, [&loop](double seconds) { loop.spend(seconds); }};
  SimAccessibility ax(desktop);
  const auto hung = desktop.launch({.bundleID = "com.example.hung", .name = "Hung"});
  const auto silent = desktop.launch({.bundleID = "com.example.silent", .name = "Silent"});
  const auto given = desktop.addWindow(hung), left = desktop.addWindow(hung),
             plain = desktop.addWindow(silent);
  // Both applications stop answering, so every attribute request waits out a time-out.
  desktop.app(hung)->axUnresponsive = desktop.app(silent)->axUnresponsive = true;
  ASSERT_EQ(ax.setMessagingTimeout(ax.applicationElement(hung), 2), AXError::success);
  ASSERT_EQ(ax.setMessagingTimeout(SimAccessibility::windowElement(given), 0.5), AXError::success);
  // A negative time-out is refused and leaves the 0.5 already set in place, as the later check on
  // `given` shows.
  EXPECT_EQ(ax.setMessagingTimeout(SimAccessibility::windowElement(given), -1), AXError::illegalArgument);

  // Returns the simulated seconds one failing minimized-attribute request took for `window`.
  auto askedFor = [&](std::int64_t window) {
    const double before = loop.elapsed();
    platform::AXValue value;
    EXPECT_EQ(
        ax.copyAttribute(SimAccessibility::windowElement(window), platform::AXAttribute::kMinimized, value),
        AXError::cannotComplete);
    return loop.elapsed() - before;
  };
  // Worked case: `given` has its own 0.5, `left` falls back to its application's 2, and `plain`
  // belongs to an application with none set, so it takes the platform default.
  EXPECT_DOUBLE_EQ(askedFor(given), 0.5);
  EXPECT_DOUBLE_EQ(askedFor(left), 2);
  EXPECT_DOUBLE_EQ(askedFor(plain), SimAccessibility::kDefaultMessagingTimeout);

  // Once the window is closed, setting a time-out, reading its number and copying an attribute all
  // fail with invalidElement instead of timing out.
  desktop.closeWindow(given);
  platform::AXValue value;
  std::int64_t number = 0;
  EXPECT_EQ(ax.setMessagingTimeout(SimAccessibility::windowElement(given), 0.5), AXError::invalidElement);
  EXPECT_EQ(ax.windowNumber(SimAccessibility::windowElement(given), number), AXError::invalidElement);
  EXPECT_EQ(
      ax.copyAttribute(SimAccessibility::windowElement(given), platform::AXAttribute::kMinimized, value),
      AXError::invalidElement);
  // The sibling window of the same application still answers, and its number equals the id the
  // desktop gave it.
  EXPECT_EQ(ax.windowNumber(SimAccessibility::windowElement(left), number), AXError::success);
  EXPECT_EQ(number, left);
}

}  // namespace
}  // namespace velvix
