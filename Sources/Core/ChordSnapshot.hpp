#pragma once
// What a chord's start reads of the platform, read once and handed to everything that start does
// (the ranking, the off-screen check, the front window and its picture): the real windows, all of
// them and those on screen, with the keys to look them up by, the rows listed, and whether the
// browsers run. A value: it is read when the chord starts and does not change after, and the next
// chord reads its own.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Core/WindowList.hpp"
#include "Platform/Workspace.hpp"
#include "Support/Browser.hpp"

namespace velvix {

class RunningApps;

class ChordSnapshot {
 public:
  // Reads the window server's list of all windows, once.
  ChordSnapshot(const WindowList& windows, RunningApps& apps);

  // The real windows, front to back in window-server order.
  const std::vector<WindowList::Info>& windows() const { return *read_.all; }
  // Whether the window server's list could be read at all: a list read that holds no real window
  // says there are none, where no list says nothing.
  bool listRead() const { return read_.listing != nullptr; }
  // The keys of all real windows, or of the on-screen ones.
  const WindowList::Keys& keys(bool onScreenOnly) const { return *read_.keys[onScreenOnly ? 1 : 0]; }
  // The process's on-screen real windows, front to back.
  std::vector<const WindowList::Info*> onScreenWindowsOf(platform::Pid pid) const;
  // The first row listed under the window's number, whatever else it says; null when none is.
  std::shared_ptr<const platform::WindowRow> rowOf(std::int64_t number) const {
    return WindowList::rowOf(number, read_);
  }
  // The browser's running instance. The applications are asked about each browser the first time
  // it is asked for, not for every browser up front: a chord mostly lists the tabs of one or two.
  // The answer then stands for the rest of the chord's start.
  const std::optional<platform::RunningApplication>& runningBrowser(Browser browser) const;

 private:
  WindowList::ChordRead read_;
  RunningApps* apps_;  // a pointer: the snapshot is a value, assigned like one
  mutable std::array<std::optional<std::optional<platform::RunningApplication>>, browsers::kCount> browsers_;
};

}  // namespace velvix
