#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "Bridge/BrowserBridge.hpp"
#include "Core/MRUManager.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/Simulated/SimBrowserExtensions.hpp"
#include "TestSupport/ChromeSetupWorld.hpp"
#include "UI/HUD/HUDController.hpp"
#include "UI/HUD/HUDModel.hpp"
#include "UI/Onboarding/ChromeSetupPresenter.hpp"

namespace velvix {
namespace {

bool hasExtensionTab(test::AppWorld& w, const std::string& url) {
  const auto& items = w.services().mru->entries();
  return std::any_of(items.begin(), items.end(), [&](const SwitchableItem& item) {
    return item.url == url && item.source == TabSource::webExtension;
  });
}

// Virtual time for the simulated browser's ticks, real time for the socket's own thread.
bool eventually(test::AppWorld& w, const std::function<bool()>& done) {
  for (int i = 0; i < 40; ++i) {
    w.pause(0.25);
    if (w.loop.runUntil(done, std::chrono::milliseconds(250))) return true;
  }
  return false;
}

// The simulated browser runs the extension it loaded, with the socket still admitting only real
// relays: the set-up ends on its success card, the browser's tabs come from the extension and
// its commands reach the browser, F2 then says the extension is connected, loading it again
// leaves one connection, and the browser's quit ends it.
TEST(ChromeSetupScenario, AConfirmedLoadConnectsTheSimulatedBrowsersExtensionAndTheSetUpSucceeds) {
  test::ChromeSetupWorld r;
  r.page.onLoadUnpacked = nullptr;  // the program's own simulated browser, not the test's stand-in
  r.w.realSocketPeers = true;
  r.w.launch();
  BrowserBridge& bridge = *r.w.services().browserBridge;
  // The browser's own loading, then a bounded wait for its connection to reach the bridge's thread.
  r.page.onLoadUnpacked = [&](const std::string& folder) {
    r.w.desktop.browserExtensions().load(*r.page.browser(), folder);
    r.w.loop.runUntil([&] { return bridge.isChromiumConnected(Browser::chrome); });
  };

  ChromeSetupPresenter& presenter = *r.w.services().chromeSetup;
  presenter.start();
  for (int i = 0; i < 4000 && presenter.isRunning(); ++i) r.w.pause(0.02);
  EXPECT_EQ(presenter.phase(), ChromeSetupPhase::done());
  EXPECT_TRUE(bridge.isChromiumConnected(Browser::chrome));

  const platform::Pid chrome = *r.page.browser();
  const std::int64_t window = r.w.desktop.addWindow(chrome, {.title = "Docs"});
  r.w.desktop.addTab(window, {.title = "Docs", .url = "https://docs.example.org/"});
  r.w.desktop.addTab(window, {.title = "Board", .url = "https://board.example.org/"});
  eventually(r.w, [&] { return hasExtensionTab(r.w, "https://board.example.org/"); });
  EXPECT_TRUE(hasExtensionTab(r.w, "https://board.example.org/"));
  // A tab the user turns to in the browser is reported; one picked in the switcher is shown.
  r.w.desktop.activateTab(window, 0);
  eventually(r.w, [&] { return hasExtensionTab(r.w, "https://docs.example.org/"); });
  EXPECT_TRUE(hasExtensionTab(r.w, "https://docs.example.org/"));
  const auto& items = r.w.services().mru->entries();
  const auto board = std::find_if(items.begin(), items.end(), [](const SwitchableItem& item) {
    return item.url == "https://board.example.org/";
  });
  ASSERT_NE(board, items.end());
  EXPECT_TRUE(bridge.sendActivate(*board));
  eventually(r.w, [&] { return r.w.desktop.window(window)->activeTab == 1; });
  EXPECT_EQ(r.w.desktop.window(window)->activeTab, 1u);

  // F2 again says so instead of loading a second copy, and the card closes itself.
  presenter.start();
  for (int i = 0; i < 4000 && presenter.isRunning(); ++i) r.w.pause(0.02);
  EXPECT_EQ(presenter.phase().message(), "The extension is already connected in Google Chrome.");
  EXPECT_EQ(bridge.clients(Browser::chrome).size(), 1u);
  r.w.pause(2);
  EXPECT_FALSE(presenter.isCardShown());
  // Loaded again by hand, the browser runs one copy, not two.
  const auto first = bridge.clients(Browser::chrome).front();
  r.page.open(chrome);
  r.page.onLoadUnpacked("");
  EXPECT_TRUE(eventually(r.w, [&] {
    const auto clients = bridge.clients(Browser::chrome);
    return clients.size() == 1 && clients.front() != first;
  }));

  r.w.desktop.terminate(chrome);
  eventually(r.w, [&] { return !bridge.isChromiumConnected(Browser::chrome); });
  EXPECT_FALSE(bridge.isChromiumConnected(Browser::chrome));
}

// As a browser does with an unpacked extension, the simulated one runs the extension it loaded
// whenever it starts again, and after Velvix restarts its extension connects to the new run (as
// it retries): the settings see it connected, with no set-up done again.
TEST(ChromeSetupScenario, ALoadedExtensionConnectsAgainWhenTheBrowserOrVelvixStartsAgain) {
  constexpr const char* kChrome = "/Applications/Google Chrome.app";
  auto first = std::make_unique<test::ChromeSetupWorld>();
  first->page.onLoadUnpacked = nullptr;
  first->w.realSocketPeers = true;
  first->w.launch();
  auto connected = [](test::AppWorld& w) {
    return eventually(w, [&] { return w.services().browserBridge->isChromiumConnected(Browser::chrome); });
  };
  platform::Pid chrome = *first->w.desktop.open(kChrome, false);
  first->w.desktop.browserExtensions().load(chrome, first->exported().string());
  ASSERT_TRUE(connected(first->w));
  first->w.desktop.terminate(chrome);
  EXPECT_TRUE(eventually(
      first->w, [&] { return !first->w.services().browserBridge->isChromiumConnected(Browser::chrome); }));
  chrome = *first->w.desktop.open(kChrome, false);
  EXPECT_TRUE(connected(first->w));
  first->w.app->terminate();
  first->w.app.reset();

  test::ChromeSetupWorld next(&first->w);
  next.page.onLoadUnpacked = nullptr;
  next.w.realSocketPeers = true;
  next.w.desktop.open(kChrome, false);  // running before Velvix starts
  next.w.launch();
  EXPECT_TRUE(connected(next.w));
  EXPECT_TRUE(next.page.loadedFolders.empty());  // nothing was set up again
}

// The tab drag the switcher offers moves the tab in the simulated browser: dropped on a tab of
// another window it goes there, just after that tab, and the browser's report of it in its new
// place confirms the move.
TEST(ChromeSetupScenario, ATabDraggedOntoAnotherInTheSwitcherMovesInTheSimulatedBrowser) {
  test::ChromeSetupWorld r;
  r.page.onLoadUnpacked = nullptr;
  r.w.realSocketPeers = true;
  r.w.launch();
  sim::SimDesktop& desktop = r.w.desktop;
  const platform::Pid chrome = *desktop.open("/Applications/Google Chrome.app", true);
  const std::int64_t docs = desktop.addWindow(chrome, {.title = "Docs"});
  desktop.addTab(docs, {.title = "Docs", .url = "https://docs.example.org/"});
  desktop.addTab(docs, {.title = "Board", .url = "https://board.example.org/"});
  const std::int64_t mail = desktop.addWindow(chrome, {.title = "Mail"});
  desktop.addTab(mail, {.title = "Mail", .url = "https://mail.example.org/"});
  desktop.browserExtensions().load(chrome, r.exported().string());
  ASSERT_TRUE(eventually(r.w, [&] {
    return hasExtensionTab(r.w, "https://board.example.org/") &&
           hasExtensionTab(r.w, "https://mail.example.org/");
  }));

  r.w.hold(platform::EventFlag::kCommand);
  r.w.tab();
  r.w.pause(1);
  ASSERT_TRUE(r.w.hudVisible());
  HUDModel& model = r.w.app->delegate().switcher()->hud().model();
  auto cell = [&](const std::string& url) {
    for (std::size_t i = 0; i < model.items().size(); ++i)
      if (model.items()[i].kind == ItemKind::tab && model.items()[i].url == url) return static_cast<int>(i);
    return -1;
  };
  const int board = cell("https://board.example.org/"), onto = cell("https://mail.example.org/");
  ASSERT_GE(board, 0);
  ASSERT_GE(onto, 0);
  // The pointer takes Board's cell and lets it go over Mail's.
  const Rect from = model.cellFrames.at(board), to = model.cellFrames.at(onto);
  model.gesturePressed();
  model.gestureMoved(board, {from.midX() + 10, from.midY()});
  model.gestureMoved(board, {to.midX(), to.midY()});
  model.gestureReleased(board, {to.midX(), to.midY()});
  auto titles = [&](std::int64_t window) {
    std::vector<std::string> shown;
    if (const sim::SimWindow* w = std::as_const(desktop).window(window))
      for (const auto& tab : w->tabs) shown.push_back(tab.title);
    return shown;
  };
  EXPECT_TRUE(eventually(r.w, [&] { return titles(mail).size() == 2; }));
  EXPECT_EQ(titles(mail), (std::vector<std::string>{"Mail", "Board"}));
  EXPECT_EQ(titles(docs), std::vector<std::string>{"Docs"});
  EXPECT_TRUE(eventually(r.w, [&] {
    const auto lines = r.w.debugLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("move confirmed: ") && line.ends_with(" now in window " + std::to_string(mail));
    });
  }));
  r.w.release();
}

}  // namespace
}  // namespace velvix
