/*
 * Sets up the application over a simulated desktop with the browser installed, so the automatic
 * extension installer can be run against the browser's simulated extensions page. When the page
 * loads an unpacked extension, this test process joins the simulated process table as the relay
 * the browser started. It then connects to the app's real socket as the extension would. run()
 * launches the app if needed, starts the installer and collects every completion.
 */
#include "TestSupport/ChromeSetupWorld.hpp"

#include <algorithm>

#include <unistd.h>

#include "Bridge/BrowserBridge.hpp"
#include "Input/EventTap.hpp"
#include "Platform/Simulated/SimDesktopProcessTable.hpp"
#include "Support/ChromeHostInstaller.hpp"
#include "Support/SupportFolder.hpp"
#include "UI/Onboarding/ChromeSetupPresenter.hpp"
#include "VelvixChromeHost/Shared/HostChannel.hpp"

namespace velvix::test {

namespace fs = std::filesystem;

ChromeSetupWorld::ChromeSetupWorld(const AppWorld* previousRun) : w(previousRun) {
  w.desktop.install(
      {.bundleID = "com.google.Chrome", .name = "Google Chrome", .path = "/Applications/Google Chrome.app"});
  // Only the relay is copied from the build folder, so relayOnly holds the resources without the
  // extension.
  fs::copy_file(fs::path(VELVIX_BINARY_DIR) / ChromeHostInstaller::kRelayName,
                relayOnly.path() / ChromeHostInstaller::kRelayName);
  page.onLoadUnpacked = [this](const std::string&) {
    // With extensionConnects false, the load happens but no extension ever connects.
    if (!extensionConnects) return;
    // The test program stands for the extension's host, the installed relay started by the browser.
    w.desktop.processes().add(
        ::getpid(),
        {.parent = *page.browser(),
         .executablePath = (SupportFolder::path(w.home.path()) / ChromeHostInstaller::kRelayName).string()});
    // This runs after the process-table entry exists, so a lookup of this pid finds the relay in
    // the support folder, with the browser as its parent.
    extension = TestSocket::connectTo(hostchannel::socketPath(w.home.path().string()));
    extension.send(R"({"browser":"chrome","event":"hello","session":"s1"})"
                   "\n");
    // The load callback blocks until the bridge reports the browser connected.
    w.loop.runUntil([&] { return w.services().browserBridge->isChromiumConnected(Browser::chrome); });
  };
}

std::vector<ChromeAutoInstaller::Outcome> ChromeSetupWorld::run() {
  if (!w.app) w.launch();
  installer().run(w.app->delegate().eventTap(),
                  [this](const ChromeAutoInstaller::Outcome& outcome) { outcomes.push_back(outcome); });
  // Waits at most 240 half-seconds, which is 120 virtual seconds, for the first completion.
  for (int i = 0; i < 240 && outcomes.empty(); ++i) w.pause(0.5);
  w.pause(30);  // a second completion would come in this time
  return outcomes;
}

ChromeAutoInstaller& ChromeSetupWorld::installer() {
  return w.services().chromeSetup->installer();
}

fs::path ChromeSetupWorld::exported() const {
  return SupportFolder::path(w.home.path()) / "ChromeExtension";
}

bool ChromeSetupWorld::logged(const std::string& line) {
  const auto lines = w.debugLines();
  // Matches whole lines only: logged("done") finds "auto-install: done" but not a longer line.
  return std::find(lines.begin(), lines.end(), "auto-install: " + line) != lines.end();
}

}  // namespace velvix::test
