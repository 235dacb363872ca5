/*
 * Closes a switcher entry by its kind: an application's window through Accessibility, a Chromium
 * tab through its extension when that takes it, any other tab through Apple Events, reporting
 * through `gone` whether it vanished.
 */
#include "Core/Closer.hpp"

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/AppleScriptBridge.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Core/WindowList.hpp"
#include "Platform/Workspace.hpp"
#include "Support/DebugLog.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

bool Closer::windowIsGone(std::int64_t number) const {
  const auto keys = windowList_.liveWindowKeys();
  // An empty key set counts as an unread list, so a window is gone only when a non-empty list
  // lacks its number.
  return !keys->empty() && !keys->hasNumber(number);
}

void Closer::close(const SwitchableItem& item, std::function<void(bool gone)> gone) {
  auto tell = [&gone](bool value) {
    if (gone) gone(value);
  };
  if (item.kind == ItemKind::app) {
    std::optional<platform::RunningApplication> app;
    if (item.pid) app = workspace_.application(*item.pid);
    if (!app) app = runningApps_.first(item.bundleID);
    // With no running application, an entry that names a window counts as gone with it; one that
    // names none does not.
    if (!app) return tell(item.windowNumber.has_value());  // its windows went with it
    if (!item.windowNumber) {
      ax_.closeFrontWindow(app->pid);
      return tell(false);
    }
    auto found = ax_.findWindow(*item.windowNumber, item.title, app->pid);
    if (found.element) ax_.pressCloseButton(*found.element);
    // A press is no close: a document with unsaved changes asks first, and the window stays.
    const bool closed = windowIsGone(*item.windowNumber);
    if (!closed) log_.log("close left " + item.id + " open; it stays listed");
    return tell(closed);
  }
  if (!item.browser || !runningApps_.first(std::string(browsers::bundleID(*item.browser)))) {
    log_.log("close skipped, browser not running");
    return tell(true);  // its tabs went with it
  }
  if (browsers::isChromiumFamily(*item.browser) && item.tabID &&
      browserBridge_.closeChromiumTab(item, gone)) {
    log_.log("close sent to the " + std::string(browsers::rawValue(*item.browser)) + " extension");
    return;
  }
  appleScripts_.resolve(item, "closetab", [&log = log_, gone](bool ok) {
    log.log(std::string("AppleScript close result=") + (ok ? "true" : "false"));
    if (gone) gone(ok);
  });
}

}  // namespace velvix
