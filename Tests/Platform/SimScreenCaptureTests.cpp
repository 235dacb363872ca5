#include <gtest/gtest.h>

#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"
#include "Platform/Simulated/SimScreenCapture.hpp"

namespace velvix {
namespace {

std::vector<std::string> titles(const platform::ShareableContent& content) {
  std::vector<std::string> names;
  for (const auto& window : *content) names.push_back(window.title.value_or(""));
  return names;
}

// The shareable windows are asked for after every activation: the same list is handed out while
// no window says anything else (a raise included), and a new one, as the desktop is when the
// answer comes, after a window opened, closed, moved or was renamed.
TEST(SimScreenCapture, SharesTheListOfWindowsUntilAWindowChanges) {
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  const auto mail = desktop.launch({.bundleID = "com.apple.mail", .name = "Mail"});
  const auto inbox = desktop.addWindow(mail, {.title = "Inbox"});
  const auto drafts = desktop.addWindow(mail, {.title = "Drafts"});
  const auto content = [&](const std::function<void()>& meanwhile = {}) {
    platform::ShareableContent answer;
    desktop.screenCapture().shareableContent(
        [&](platform::ShareableContent windows, const std::string&) { answer = std::move(windows); });
    if (meanwhile) meanwhile();
    loop.advance(desktop.captureLatency * 1.5);
    return answer;
  };

  const auto first = content();
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Inbox", "Drafts"}));
  EXPECT_EQ(content(), first);
  desktop.raiseWindow(inbox);
  desktop.raiseWindow(drafts);
  EXPECT_EQ(content(), first);

  desktop.window(inbox)->title = "Inbox (3)";
  const auto renamed = content();
  EXPECT_EQ(titles(renamed), (std::vector<std::string>{"Inbox (3)", "Drafts"}));
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Inbox", "Drafts"}));  // an answer stays as given

  desktop.window(drafts)->bounds.x += 40;
  const auto moved = content();
  ASSERT_NE(moved, renamed);
  EXPECT_EQ(moved->back().frame, desktop.window(drafts)->bounds);
  EXPECT_EQ(titles(content([&] { desktop.closeWindow(drafts); })), std::vector<std::string>{"Inbox (3)"});
  const auto notes = desktop.addWindow(mail, {.title = "Notes"});
  EXPECT_EQ(titles(content()), (std::vector<std::string>{"Inbox (3)", "Notes"}));
  desktop.window(notes)->shareable = false;
  EXPECT_EQ(titles(content()), std::vector<std::string>{"Inbox (3)"});
}

}  // namespace
}  // namespace velvix
