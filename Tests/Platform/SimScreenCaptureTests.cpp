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

// The shareable windows are asked for several times a chord: the same list is handed out while
// no window changed, and a new one, as the desktop is when the answer comes, after any change.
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
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Drafts", "Inbox"}));
  EXPECT_EQ(content(), first);

  desktop.window(inbox)->title = "Inbox (3)";
  const auto renamed = content();
  EXPECT_EQ(titles(renamed), (std::vector<std::string>{"Drafts", "Inbox (3)"}));
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Drafts", "Inbox"}));  // an answer stays as given

  desktop.raiseWindow(inbox);
  EXPECT_EQ(titles(content()), (std::vector<std::string>{"Inbox (3)", "Drafts"}));
  EXPECT_EQ(titles(content([&] { desktop.closeWindow(drafts); })), std::vector<std::string>{"Inbox (3)"});
}

}  // namespace
}  // namespace velvix
