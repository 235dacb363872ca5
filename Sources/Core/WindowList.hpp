#pragma once
// Which of the window server's windows are real application windows: big enough to switch to,
// at the normal level (or floating, for ordinary applications that are not tab-reporting
// browsers), and not a thin strip along the top of a larger window of the same process. Also
// which windows lie on Spaces that are not shown now. Every call reads the window server's list
// afresh; what a list says is worked out once and kept with it, so a list handed back unchanged
// (a desktop at rest, polled every second) costs no decoding again. A chord's start reads it once
// into a ChordSnapshot and asks that instead.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"
#include "Support/IntegerSet.hpp"

namespace velvix {
namespace platform {
class WindowServer;
}
class AXWindowBridge;
class ChordSnapshot;

class WindowList {
 public:
  static constexpr double kMinWidth = 120.0;
  static constexpr double kMinHeight = 90.0;
  static constexpr int kNormalLayer = 0;
  static constexpr int kFloatingLayer = 3;

  struct Info {
    std::int64_t windowNumber = 0;
    platform::Pid pid = 0;
    std::optional<std::string> title;
    Rect bounds;
    bool isOnScreen = false;
    int layer = 0;
    bool operator==(const Info&) const = default;
  };

  WindowList(const platform::WindowServer& server, const platform::Workspace& workspace, AXWindowBridge& ax)
      : server_(server), workspace_(workspace), ax_(ax) {}

  // The real windows, front to back in window-server order.
  std::vector<Info> realWindows(bool onScreenOnly) const;
  // The same as read, shared rather than copied: for the polls that look at a large desktop's
  // windows after each change.
  std::shared_ptr<const std::vector<Info>> sharedRealWindows(bool onScreenOnly) const;

  // What one list of the window server says, worked out once: never changed after, and shared by
  // the reads that are handed that list and the chord snapshots made from it.
  struct Listing;
  // What a read replaced of what was kept: thousands of small blocks for a large desktop.
  struct Replaced {
    std::shared_ptr<const void> listing;
    std::shared_ptr<const void> judgement;
  };

  // The window numbers and the owners' process ids of a list of real windows, for lookups. The
  // on-screen kind is mostly all windows' numbers less the few that are off screen.
  struct Keys {
    IntegerSet numbers;
    IntegerSet pids;
    // When set, the numbers are those of `base`, less `numbersLeftOut`.
    std::shared_ptr<const Keys> base;
    IntegerSet numbersLeftOut;
    bool hasNumber(std::int64_t number) const {
      if (base) return base->numbers.contains(number) && !numbersLeftOut.contains(number);
      return numbers.contains(number);
    }
    bool hasPid(platform::Pid pid) const { return pids.contains(pid); }
    bool empty() const { return pids.empty(); }
  };

  // One read of every window, for a chord's start (see ChordSnapshot): the real windows, and which
  // of them are the on-screen real windows, told without a second read.
  struct ChordRead {
    // The list read and what it says, kept so that the holder decides when they are freed.
    std::shared_ptr<const Listing> listing;
    std::shared_ptr<const std::vector<Info>> all;
    // Null when the on-screen real windows are simply those of `all` marked on screen; set
    // (rarely) when a window on screen was a thin strip among all windows and so had to be
    // judged again among the on-screen ones alone.
    std::shared_ptr<const std::vector<Info>> onScreen;
    // The keys of all real windows and of the on-screen ones, worked out once for the list.
    std::shared_ptr<const Keys> keys[2];
    // Left to the holder to free once the chord's start has answered.
    Replaced replaced;
  };
  ChordRead readForChord() const;

  // The window of the process that is in front: read now, or told from a chord's snapshot.
  std::optional<Info> frontWindow(platform::Pid pid) const;
  std::optional<Info> frontWindow(platform::Pid pid, const ChordSnapshot& snapshot) const;
  // The keys of all real windows; an unchanged list hands back the same keys. Null when the list
  // cannot be read: a list with no real window in it says every window is gone.
  std::shared_ptr<const Keys> liveWindowKeys() const;
  // The first row listed under the window's number, whatever else it says; null when no row has
  // that number. Read now, or told from a chord's read.
  std::shared_ptr<const platform::WindowRow> rowOf(std::int64_t number) const;
  static std::shared_ptr<const platform::WindowRow> rowOf(std::int64_t number, const ChordRead& read);
  // Those of the given windows that count as lying on a Space that is not shown now. A failed
  // query counts as hidden: a hidden verdict never removes anything, it only keeps a window out
  // of the list for this chord.
  std::set<std::int64_t> numbersOnHiddenSpaces(const std::vector<std::int64_t>& windowNumbers) const;

 private:
  // The real windows of one list, as judged under the verdicts on its processes' floating windows
  // (which may change while the list does not).
  struct Judged;

  std::optional<std::set<std::uint64_t>> currentSpaceIDs(int connection) const;
  bool floatsCount(platform::Pid pid) const;
  // Which of the process's on-screen windows (front to back) is its front window: the first,
  // unless a floating panel is in front of a normal window.
  std::optional<Info> frontOf(platform::Pid pid, const std::vector<const Info*>& own) const;
  // The window server's list of the kind asked for, read now, and what it says: the one worked
  // out before when the server handed back the same list. Null when the list cannot be read.
  // What it replaced goes to `replaced` when given, else it is freed here.
  std::shared_ptr<const Listing> listing(bool onScreenOnly, Replaced* replaced = nullptr) const;
  // The list read now and its real windows. Null when the list cannot be read.
  std::shared_ptr<const Judged> judged(bool onScreenOnly, Replaced* replaced = nullptr) const;
  // The keys of a judged list of all windows: of all its real windows, or of the on-screen ones.
  // Made when first asked for and kept with the judgement; called under mutex_.
  const std::shared_ptr<const Keys>& keysOf(const Judged& read, bool onScreenOnly) const;

  // What a row of the window server's list says, decoded once: the server hands back the same
  // rows until their windows change, and a list in which a few windows changed is mostly rows
  // already met. Nothing where the row is no window of its own whatever else holds (another layer,
  // no number, a sliver); the layer's floating windows are judged per read. Held by the row's
  // address, with the row itself, so the address is not reused while it is known.
  struct DecodedRow {
    std::shared_ptr<const platform::WindowRow> row;
    std::optional<std::int64_t> number;  // the row's window number, when it has an integer one
    std::optional<Info> info;
    std::optional<bool> onScreen;  // as the row says, when it says
    std::uint64_t read = 0;        // the last list that met it
  };
  const DecodedRow& decoded(const std::shared_ptr<const platform::WindowRow>& row) const;

  const platform::WindowServer& server_;
  const platform::Workspace& workspace_;
  AXWindowBridge& ax_;
  // Guards what is kept between calls below, which any thread may make.
  mutable std::mutex mutex_;
  mutable std::unordered_map<const platform::WindowRow*, DecodedRow> decoded_;
  mutable std::uint64_t reads_ = 0;
  // The rows of the last table read, decoded, by their place in it.
  mutable std::weak_ptr<const platform::WindowRows::Table> decodedTable_;
  mutable std::vector<const DecodedRow*> decodedByPlace_;
  // The last list of each kind (all windows, on-screen windows) and its last judgement.
  mutable std::shared_ptr<const Listing> listings_[2];
  mutable std::shared_ptr<const Judged> judged_[2];
};

}  // namespace velvix
