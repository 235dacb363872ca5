/*
 * Answers a chord start's window and browser questions from one window-list read, asking about
 * each browser only on first use.
 */
#include "Core/ChordSnapshot.hpp"

#include <string>

#include "Support/RunningApps.hpp"

namespace velvix {

using Info = WindowList::Info;

ChordSnapshot::ChordSnapshot(const WindowList& windows, RunningApps& apps)
    : read_(windows.readForChord()), apps_(&apps) {}

std::vector<const Info*> ChordSnapshot::onScreenWindowsOf(platform::Pid pid) const {
  std::vector<const Info*> own;
  // Without an on-screen list, the full list is filtered by each window's on-screen flag.
  if (read_.onScreen) {
    for (const Info& w : *read_.onScreen)
      if (w.pid == pid) own.push_back(&w);
  } else {
    for (const Info& w : *read_.all)
      if (w.pid == pid && w.isOnScreen) own.push_back(&w);
  }
  return own;
}

const std::optional<platform::RunningApplication>& ChordSnapshot::runningBrowser(Browser browser) const {
  // An empty outer optional means not yet asked; a browser found not running stays cached as that
  // answer.
  auto& known = browsers_[static_cast<std::size_t>(browser)];
  if (!known) known = apps_->first(std::string(browsers::bundleID(browser)));
  return *known;
}

}  // namespace velvix
