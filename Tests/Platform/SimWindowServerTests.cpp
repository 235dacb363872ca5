#include <gtest/gtest.h>

#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"
#include "Platform/Simulated/SimScreens.hpp"
#include "Platform/Simulated/SimWindowServer.hpp"

namespace velvix {
namespace {

namespace Key = platform::WindowKey;

std::vector<std::string> titles(const std::optional<platform::WindowRows>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows.value()) names.push_back(row->value(Key::kName, std::string()));
  return names;
}

// A large desktop is read at every chord and poll: each window's row is kept until what it says
// changes, and the list still answers every change as the system's would.
TEST(SimWindowServer, KeepsEachRowUntilItsWindowChangesAndListsEveryChange) {
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  const auto mail = desktop.launch({.bundleID = "com.apple.mail", .name = "Mail"});
  const auto inbox = desktop.addWindow(mail, {.title = "Inbox"});
  const auto drafts = desktop.addWindow(mail, {.title = "Drafts", .space = 2});
  const platform::WindowServer& server = desktop.windowServer();

  const auto first = server.windowList(0);
  const auto again = server.windowList(0);
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Drafts", "Inbox"}));
  EXPECT_TRUE(first->isSameList(*again));  // the same list, not made again

  desktop.window(inbox)->title = "Inbox (3)";
  const auto renamed = server.windowList(0);
  EXPECT_EQ(titles(renamed), (std::vector<std::string>{"Drafts", "Inbox (3)"}));
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Drafts", "Inbox"}));  // an answer stays as given
  EXPECT_EQ(renamed->at(0), first->at(0));  // an unchanged window's row is not made again
  EXPECT_EQ(titles(server.windowList(platform::kWindowListOnScreenOnly)),
            std::vector<std::string>{"Inbox (3)"});

  // A window brought forward lists the same rows in a new order; the answer before keeps its own.
  desktop.raiseWindow(inbox);
  const auto raised = server.windowList(0);
  EXPECT_EQ(titles(raised), (std::vector<std::string>{"Inbox (3)", "Drafts"}));
  EXPECT_EQ(titles(renamed), (std::vector<std::string>{"Drafts", "Inbox (3)"}));
  EXPECT_EQ(raised->at(0), renamed->at(1));
  desktop.raiseWindow(inbox);  // in front already: nothing moves, the same list is handed out
  EXPECT_TRUE(server.windowList(0)->isSameList(*raised));

  // The application hidden: no window of it changed, yet none is on screen any more.
  desktop.app(mail)->hidden = true;
  EXPECT_TRUE(titles(server.windowList(platform::kWindowListOnScreenOnly)).empty());
  desktop.app(mail)->hidden = false;
  EXPECT_EQ(titles(server.windowList(platform::kWindowListOnScreenOnly)),
            std::vector<std::string>{"Inbox (3)"});

  // Another Space shows: the rows say which windows are on screen now.
  desktop.switchSpace(0, 2);
  EXPECT_EQ(titles(server.windowList(platform::kWindowListOnScreenOnly)), std::vector<std::string>{"Drafts"});
  EXPECT_FALSE(server.windowList(0)->at(0)->contains(Key::kIsOnscreen));  // Inbox, in front

  desktop.closeWindow(drafts);
  EXPECT_EQ(titles(server.windowList(0)), std::vector<std::string>{"Inbox (3)"});
  desktop.windowServerFaults.windowListFails = true;
  EXPECT_FALSE(server.windowList(0));
}

// A display disconnected: the window server moves the windows left on no display, and those of
// its Spaces, onto the main display, the pointer too, and tells applications the screens changed.
TEST(SimWindowServer, WindowsOfADisplayThatGoesAwayMoveOntoTheMainDisplay) {
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  int changes = 0;
  const auto watching = desktop.screens().observeChanges([&] { ++changes; });
  desktop.addDisplay({.id = 2, .frame = {1440, 0, 1280, 800}, .currentSpace = 5, .spaces = {5}});
  EXPECT_EQ(changes, 1);
  const auto mail = desktop.launch({.bundleID = "com.apple.mail", .name = "Mail"});
  const auto inbox = desktop.addWindow(mail, {.title = "Inbox", .bounds = {2400, 500, 600, 400}, .space = 5});
  const auto drafts = desktop.addWindow(mail, {.title = "Drafts", .bounds = {1000, 100, 600, 400}});
  desktop.movePointer({2500, 700});

  EXPECT_FALSE(desktop.removeDisplay(1));  // the main display stays
  ASSERT_TRUE(desktop.removeDisplay(2));
  EXPECT_EQ(changes, 2);
  const Rect main = desktop.screens().screens().front().visibleFrame;
  const sim::SimWindow& moved = *std::as_const(desktop).window(inbox);
  EXPECT_EQ(main.intersection(moved.bounds), moved.bounds);
  EXPECT_EQ(moved.bounds.size(), (Size{600, 400}));
  EXPECT_TRUE(desktop.isOnScreen(moved));
  // Its middle still on the main display, a window reaching across stays where it was.
  EXPECT_EQ(std::as_const(desktop).window(drafts)->bounds, (Rect{1000, 100, 600, 400}));
  EXPECT_TRUE(std::as_const(desktop).displays().front().frame.contains(desktop.pointer()));
}

}  // namespace
}  // namespace velvix
