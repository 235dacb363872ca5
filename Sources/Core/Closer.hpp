#pragma once
// Closes the entry the user asked to close from inside a chord: a window, the front window of an
// application (never the application itself), or a tab — through the browser's extension for
// Chromium-family tabs, through Apple Events for everything else. It tells the caller when what
// the entry stands for is gone, so that the entry leaves the switcher only then: a window whose
// document asks whether to save, or that has no close button, stays listed. Main thread.

#include <functional>

#include "Core/SwitchableItem.hpp"

namespace velvix {

class AXWindowBridge;
class AppleScriptBridge;
class BrowserBridge;
class DebugLog;
class RunningApps;
class WindowList;
namespace platform {
class Workspace;
}

class Closer {
 public:
  Closer(platform::Workspace& workspace, RunningApps& runningApps, AXWindowBridge& ax,
         const WindowList& windowList, BrowserBridge& browserBridge, AppleScriptBridge& appleScripts,
         DebugLog& log)
      : workspace_(workspace),
        runningApps_(runningApps),
        ax_(ax),
        windowList_(windowList),
        browserBridge_(browserBridge),
        appleScripts_(appleScripts),
        log_(log) {}
  // `gone` runs once the close's outcome is known here, with true when the window or tab no
  // longer exists. An application entry is never gone (the application keeps running), and a
  // tab that its extension reports closed leaves the inventory by that report instead.
  void close(const SwitchableItem& item, std::function<void(bool gone)> gone = {});

 private:
  // The window server lists no window of that number (a list that cannot be read tells nothing).
  bool windowIsGone(std::int64_t number) const;

  platform::Workspace& workspace_;
  RunningApps& runningApps_;
  AXWindowBridge& ax_;
  const WindowList& windowList_;
  BrowserBridge& browserBridge_;
  AppleScriptBridge& appleScripts_;
  DebugLog& log_;
};

}  // namespace velvix
