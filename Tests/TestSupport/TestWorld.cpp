/*
 * Sets up a test world whose application is built lazily, on first use, from options that point at
 * the world's own home, settings, web, timers, ports, quarantine, processes and resource folder,
 * with file work on the virtual loop. The helpers launch apps with windows, read the switcher's
 * MRU entries and read the log's lines.
 */
#include "TestSupport/TestWorld.hpp"

#include <fstream>

#include <unistd.h>

#include "Support/AppIdentity.hpp"
#include "Support/ChromeHostInstaller.hpp"
#include "Support/SupportFolder.hpp"
#include "TestSupport/LogLines.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/WorldQueues.hpp"

namespace velvix::test {
TestWorld::TestWorld()
    : options{
          .home = home.path(),
          .settings = &defaults,
          .http = &web,
          .backgroundTimers = &backgroundTimers,
          .messagePorts = &messagePorts,
          .quarantine = &quarantine,
          .processes = &desktop.processes(),
          .resources = resourceFolder.path(),
          .paintWindows = false,
          .serialQueues = fileWorkOnTheLoop(loop),
      } {
  desktop.launchSelf(AppIdentity::kBundleIdentifier, AppIdentity::kName);
}

TestWorld::~TestWorld() {
  // Only an application that `app()` has made has a log to flush.
  if (app_) app_->services().log->flush();
}

VelvixApp& TestWorld::app() {
  if (!app_) {
    // A Qt application must exist before the widgets are made.
    ensureQtApplication();  // the application's panels are widgets
    app_ = std::make_unique<VelvixApp>(desktop, options);
  }
  return *app_;
}

platform::Pid TestWorld::launchWithWindows(const std::string& bundleID, const std::string& name,
                                           const std::vector<std::string>& windowTitles) {
  auto pid = desktop.launch({.bundleID = bundleID, .name = name});
  // Each window sits 20 points further down and right: (100,100), (120,120), (140,140), all
  // 800x600.
  double offset = 0;
  for (const auto& title : windowTitles) {
    desktop.addWindow(pid, {.title = title, .bounds = {100 + offset, 100 + offset, 800, 600}});
    offset += 20;
  }
  return pid;
}

const SwitchableItem* TestWorld::item(const std::string& id) {
  return mru().find(id);
}

std::vector<std::string> TestWorld::itemIDs() {
  std::vector<std::string> ids;
  for (const auto& e : mru().entries()) ids.push_back(e.id);
  return ids;
}

void TestWorld::runTestProgramUnder(platform::Pid parent) {
  const auto relay = SupportFolder::path(home.path()) / ChromeHostInstaller::kRelayName;
  // Lists this test's own process as a child of `parent` whose executable is the relay in the
  // support folder.
  desktop.processes().add(::getpid(), {.parent = parent, .executablePath = relay.string()});
}

std::vector<std::string> TestWorld::healthLines() {
  // Flushing first puts buffered messages in the file before it is read.
  log().flush();
  return logMessages(log().healthPath());
}

std::vector<std::string> TestWorld::debugLines() {
  log().flush();
  return logMessages(log().debugPath());
}

}  // namespace velvix::test
