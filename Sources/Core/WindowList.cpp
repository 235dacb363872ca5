#include "Core/WindowList.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "Bridge/AXWindowBridge.hpp"
#include "Core/ChordSnapshot.hpp"
#include "Platform/WindowServer.hpp"
#include "Support/Browser.hpp"

namespace velvix {

using Json = nlohmann::json;
using Row = platform::WindowRow;
namespace Key = platform::WindowKey;

namespace {

// Space identifiers are unsigned 64-bit numbers; a non-negative integer of any JSON kind reads.
std::optional<std::uint64_t> spaceID(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

// The fields of a window-list row that the list reads, found in one pass over the row: looking
// each key up on its own costs several times as much, and the list is read as a chord opens.
struct RowFields {
  const Row* number = nullptr;
  const Row* pid = nullptr;
  const Row* layer = nullptr;
  const Row* bounds = nullptr;
  const Row* name = nullptr;
  const Row* onScreen = nullptr;
};

// Keys are told apart by their length first: most of a row's keys then cost no string comparison.
// The row's own entries are walked, where they lie, not through the loosely typed iterator.
RowFields fieldsOf(const Row& row) {
  static constexpr std::string_view kNumber = Key::kNumber, kPID = Key::kOwnerPID, kLayer = Key::kLayer,
                                    kBounds = Key::kBounds, kName = Key::kName, kOnScreen = Key::kIsOnscreen;
  RowFields f;
  for (const auto& [name, value] : row.get_ref<const Row::object_t&>()) {
    const std::string_view key = name;
    switch (key.size()) {
      case kName.size():
        if (key == kName) f.name = &value;
        break;
      case kLayer.size():
        if (key == kLayer) f.layer = &value;
        break;
      case kNumber.size():
        static_assert(kBounds.size() == kNumber.size());
        if (key == kNumber) {
          f.number = &value;
        } else if (key == kBounds) {
          f.bounds = &value;
        }
        break;
      case kPID.size():
        if (key == kPID) f.pid = &value;
        break;
      case kOnScreen.size():
        if (key == kOnScreen) f.onScreen = &value;
        break;
      default:
        break;
    }
  }
  return f;
}

// The numbers are read where they lie, by their kind, as the generic conversion would convert them.
std::optional<std::int64_t> integerOf(const Row* value) {
  if (!value) return std::nullopt;
  if (const auto* n = value->get_ptr<const Row::number_integer_t*>()) return *n;
  if (const auto* u = value->get_ptr<const Row::number_unsigned_t*>()) return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

std::optional<double> numberOf(const Row* value) {
  if (const auto* d = value->get_ptr<const Row::number_float_t*>()) return *d;
  if (const auto* n = value->get_ptr<const Row::number_integer_t*>()) return static_cast<double>(*n);
  if (const auto* u = value->get_ptr<const Row::number_unsigned_t*>()) return static_cast<double>(*u);
  return std::nullopt;
}

std::optional<Rect> boundsOf(const Row* value) {
  if (!value || !value->is_object()) return std::nullopt;
  const Row* parts[4] = {};
  for (const auto& [name, part] : value->get_ref<const Row::object_t&>()) {
    const std::string_view key = name;
    int at = -1;
    switch (key.size()) {
      case 1:
        at = key[0] == 'X' ? 0 : key[0] == 'Y' ? 1 : -1;
        break;
      case 5:
        at = key == "Width" ? 2 : -1;
        break;
      case 6:
        at = key == "Height" ? 3 : -1;
        break;
      default:
        break;
    }
    if (at >= 0) parts[at] = &part;
  }
  double numbers[4];
  for (int i = 0; i < 4; ++i) {
    const auto number = parts[i] ? numberOf(parts[i]) : std::nullopt;
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// A short strip lying along the top edge of a taller window of the same process, such as a
// detached toolbar or a title-bar accessory, is part of that window, not a window of its own.
bool isThinStripAbove(const WindowList::Info& w, const WindowList::Info& o) {
  return w.pid == o.pid && w.windowNumber != o.windowNumber &&
         std::abs(w.bounds.minX() - o.bounds.minX()) < 1.0 &&
         std::abs(w.bounds.width - o.bounds.width) < 1.0 && w.bounds.height * 3.0 < o.bounds.height &&
         w.bounds.minY() <= o.bounds.minY() && o.bounds.minY() - 1.0 <= w.bounds.maxY();
}

// Which windows are thin strips above another, without testing every pair: a strip and its
// window belong to one process, their left edges lie less than a point apart (so in the same or
// a neighbouring whole-point column), and the window is more than three times as tall. Windows
// are ordered by process, column and height, tallest first: the windows of one process and
// column then form a run, with the neighbouring columns' runs right before and after it, and each
// window looks only at the taller windows of those three runs.
std::vector<bool> thinStrips(const std::vector<WindowList::Info>& windows) {
  struct Entry {
    platform::Pid pid;
    std::uint32_t runBegin;  // the entries of the same process and column
    std::uint32_t runEnd;
    double column;
    double height;
    std::size_t index;
  };
  // Left edges and widths that are not finite never lie within a point of another; a height that
  // is not a number is never three times another. Such windows can neither be nor have a strip.
  auto comparable = [](const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.width) && !std::isnan(r.height);
  };
  // A strip is less than a third as tall as its window: when no window is, there is none to find,
  // which is the common case and spares the ordering below.
  double shortest = std::numeric_limits<double>::infinity(), tallest = -shortest;
  for (const WindowList::Info& w : windows)
    if (comparable(w.bounds)) {
      shortest = std::min(shortest, w.bounds.height);
      tallest = std::max(tallest, w.bounds.height);
    }
  if (!(shortest * 3.0 < tallest)) return std::vector<bool>(windows.size(), false);
  std::vector<Entry> order;
  order.reserve(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (comparable(windows[i].bounds))
      order.push_back(
          {windows[i].pid, 0, 0, std::floor(windows[i].bounds.minX()), windows[i].bounds.height, i});
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    if (a.pid != b.pid) return a.pid < b.pid;
    if (a.column != b.column) return a.column < b.column;
    return a.height > b.height;
  });
  for (std::size_t begin = 0; begin < order.size();) {
    std::size_t end = begin + 1;
    while (end < order.size() && order[end].pid == order[begin].pid &&
           order[end].column == order[begin].column)
      ++end;
    for (std::size_t k = begin; k < end; ++k) {
      order[k].runBegin = static_cast<std::uint32_t>(begin);
      order[k].runEnd = static_cast<std::uint32_t>(end);
    }
    begin = end;
  }

  auto stripOverRun = [&](const Entry& w, const Entry& run) {
    for (std::size_t o = run.runBegin; o < run.runEnd && w.height * 3.0 < order[o].height; ++o)
      if (isThinStripAbove(windows[w.index], windows[order[o].index])) return true;
    return false;
  };
  std::vector<bool> strips(windows.size(), false);
  for (const Entry& w : order) {
    bool strip = stripOverRun(w, w);
    // Far out, a point is below the precision: no run then lies a column to the left or right.
    if (!strip && w.runBegin > 0) {
      const Entry& left = order[w.runBegin - 1];
      strip = left.pid == w.pid && left.column == w.column - 1 && stripOverRun(w, left);
    }
    if (!strip && w.runEnd < order.size()) {
      const Entry& right = order[w.runEnd];
      strip = right.pid == w.pid && right.column == w.column + 1 && stripOverRun(w, right);
    }
    strips[w.index] = strip;
  }
  return strips;
}

// Strips leave the list where it lies, the others keeping their order.
std::vector<WindowList::Info> withoutStrips(std::vector<WindowList::Info> candidates,
                                            const std::vector<bool>& strips) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (!strips[i]) {
      if (kept != i) candidates[kept] = std::move(candidates[i]);
      ++kept;
    }
  candidates.resize(kept);
  return candidates;
}

std::vector<WindowList::Info> withoutThinStrips(std::vector<WindowList::Info> candidates) {
  const std::vector<bool> strips = thinStrips(candidates);
  return withoutStrips(std::move(candidates), strips);
}

}  // namespace

bool WindowList::floatsCount(platform::Pid pid) const {
  auto app = workspace_.application(pid);
  if (!app || app->activationPolicy != platform::ActivationPolicy::Regular) return false;
  return !app->bundleIdentifier || !browsers::fromBundleID(*app->bundleIdentifier);
}

struct WindowList::Listing {
  platform::WindowRows rows;
  // Each row's window number, where the row has an integer one.
  std::vector<std::optional<std::int64_t>> numbers;
  // The rows that may be windows of their own, front to back, marked on screen or not: thin strips
  // not yet dropped, and floating windows whether or not their process's count.
  std::shared_ptr<const std::vector<Info>> candidates;
  // The processes with floating candidates, each once.
  std::vector<platform::Pid> floating;
  // Where each process's candidates lie, front to back: made when first asked for, as only the
  // polls of the front window look a process up, and they ask the same list again and again.
  mutable std::optional<std::unordered_map<platform::Pid, std::vector<std::uint32_t>>> byProcess;

  std::shared_ptr<const platform::WindowRow> rowOf(std::int64_t number) const {
    for (std::size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] == number) return rows[i];
    return nullptr;
  }
};

struct WindowList::Judged {
  std::shared_ptr<const Listing> listing;
  std::vector<bool> floatsCount;  // for each of the listing's processes with floating candidates
  std::shared_ptr<const std::vector<Info>> real;
  // Of a list of all windows, the on-screen real windows when they are not simply those of `real`
  // marked on screen (see ChordRead).
  std::shared_ptr<const std::vector<Info>> onScreen;
  mutable std::shared_ptr<const Keys> keys[2];  // all and on-screen real windows, made when first asked for
};

namespace {

const std::shared_ptr<const std::vector<WindowList::Info>>& noWindows() {
  static const auto kNone = std::make_shared<const std::vector<WindowList::Info>>();
  return kNone;
}

const std::shared_ptr<const WindowList::Keys>& noKeys() {
  static const auto kNone = std::make_shared<const WindowList::Keys>();
  return kNone;
}

std::shared_ptr<const WindowList::Keys> keysOfWindows(const std::vector<WindowList::Info>& windows) {
  auto keys = std::make_shared<WindowList::Keys>();
  // Processes are few beside their windows: their set grows as they come, rather than being
  // made as large as the windows' and read scattered.
  keys->numbers.reserve(windows.size());
  std::optional<platform::Pid> last;
  for (const WindowList::Info& w : windows) {
    keys->numbers.insert(w.windowNumber);
    if (last != w.pid) {  // a process's windows mostly lie together
      keys->pids.insert(w.pid);
      last = w.pid;
    }
  }
  return keys;
}

}  // namespace

std::vector<WindowList::Info> WindowList::realWindows(bool onScreenOnly) const {
  return *sharedRealWindows(onScreenOnly);
}

std::shared_ptr<const std::vector<WindowList::Info>> WindowList::sharedRealWindows(bool onScreenOnly) const {
  const auto read = judged(onScreenOnly);
  return read ? read->real : noWindows();
}

WindowList::ChordRead WindowList::readForChord() const {
  ChordRead chord;
  const auto read = judged(false, &chord.replaced);
  chord.all = read ? read->real : noWindows();
  if (!read) {
    chord.keys[0] = chord.keys[1] = noKeys();
    return chord;
  }
  chord.listing = read->listing;
  chord.onScreen = read->onScreen;
  // A list that did not change since the last chord (or the last look at the live windows) hands
  // back the keys worked out then: thousands of windows are not hashed again.
  const std::lock_guard lock(mutex_);
  chord.keys[0] = keysOf(*read, false);
  chord.keys[1] = keysOf(*read, true);
  return chord;
}

const std::shared_ptr<const WindowList::Keys>& WindowList::keysOf(const Judged& read,
                                                                  bool onScreenOnly) const {
  std::shared_ptr<const Keys>& kept = read.keys[onScreenOnly ? 1 : 0];
  if (kept) return kept;
  const std::vector<Info>& all = *read.real;
  if (!onScreenOnly) {
    kept = keysOfWindows(all);
    return kept;
  }
  if (read.onScreen) {
    kept = keysOfWindows(*read.onScreen);
    return kept;
  }
  // Often every window is on screen: the same keys for both kinds.
  if (std::all_of(all.begin(), all.end(), [](const Info& w) { return w.isOnScreen; })) {
    kept = keysOf(read, false);
    return kept;
  }
  // Otherwise all windows' keys less the windows off screen: their numbers are not hashed a
  // second time.
  auto keys = std::make_shared<Keys>();
  keys->base = keysOf(read, false);
  std::optional<platform::Pid> last;
  for (const Info& w : all) {
    if (!w.isOnScreen) {
      keys->numbersLeftOut.insert(w.windowNumber);
    } else if (last != w.pid) {  // a process's windows mostly lie together
      keys->pids.insert(w.pid);
      last = w.pid;
    }
  }
  kept = std::move(keys);
  return kept;
}

std::shared_ptr<const WindowList::Judged> WindowList::judged(bool onScreenOnly, Replaced* replaced) const {
  auto read = listing(onScreenOnly, replaced);
  if (!read) return nullptr;
  std::vector<bool> verdicts;
  verdicts.reserve(read->floating.size());
  for (platform::Pid pid : read->floating) verdicts.push_back(floatsCount(pid));

  const std::lock_guard lock(mutex_);
  std::shared_ptr<const Judged>& kept = judged_[onScreenOnly ? 1 : 0];
  if (kept && kept->listing == read && kept->floatsCount == verdicts) return kept;
  auto judged = std::make_shared<Judged>();
  judged->listing = read;
  judged->floatsCount = std::move(verdicts);
  // Mostly every floating window counts, or there is none: the candidates are then the list's own.
  auto candidates = read->candidates;
  if (std::find(judged->floatsCount.begin(), judged->floatsCount.end(), false) != judged->floatsCount.end()) {
    std::set<platform::Pid> dropped;
    for (std::size_t i = 0; i < read->floating.size(); ++i)
      if (!judged->floatsCount[i]) dropped.insert(read->floating[i]);
    std::vector<Info> counted;
    counted.reserve(candidates->size());
    for (const Info& w : *candidates)
      if (w.layer != kFloatingLayer || !dropped.contains(w.pid)) counted.push_back(w);
    candidates = std::make_shared<const std::vector<Info>>(std::move(counted));
  }
  const std::vector<bool> strips = thinStrips(*candidates);
  // Mostly there is no strip at all: the candidates are then the real windows themselves.
  const bool anyStrip = std::find(strips.begin(), strips.end(), true) != strips.end();
  judged->real =
      anyStrip ? std::make_shared<const std::vector<Info>>(withoutStrips(*candidates, strips)) : candidates;
  // Strips are judged among the windows of the kind asked for, as a read of that kind would. A
  // strip among the on-screen windows is one among all windows too, so only when an on-screen
  // window was a strip among all of them must the on-screen ones be judged again; otherwise they
  // are the windows of the list of all that are marked on screen.
  bool judgeAgain = false;
  if (anyStrip && !onScreenOnly)
    for (std::size_t i = 0; i < candidates->size() && !judgeAgain; ++i)
      judgeAgain = (*candidates)[i].isOnScreen && strips[i];
  if (judgeAgain) {
    std::vector<Info> onScreen;
    onScreen.reserve(candidates->size());
    for (const Info& w : *candidates)
      if (w.isOnScreen) onScreen.push_back(w);
    judged->onScreen = std::make_shared<const std::vector<Info>>(withoutThinStrips(std::move(onScreen)));
  }
  if (replaced) replaced->judgement = std::move(kept);
  kept = std::move(judged);
  return kept;
}

const WindowList::DecodedRow& WindowList::decoded(
    const std::shared_ptr<const platform::WindowRow>& shared) const {
  DecodedRow& entry = decoded_[shared.get()];
  entry.read = reads_;
  if (entry.row == shared) return entry;
  entry = {shared, std::nullopt, std::nullopt, std::nullopt, reads_};
  if (!shared->is_object()) return entry;
  const RowFields fields = fieldsOf(*shared);
  entry.number = integerOf(fields.number);
  auto layer = integerOf(fields.layer);
  auto pid = integerOf(fields.pid);
  if (!layer || !pid || *pid < std::numeric_limits<platform::Pid>::min() ||
      *pid > std::numeric_limits<platform::Pid>::max() ||
      (*layer != kFloatingLayer && *layer != kNormalLayer))
    return entry;
  auto bounds = boundsOf(fields.bounds);
  if (!entry.number || !bounds || bounds->width < kMinWidth || bounds->height < kMinHeight) return entry;
  Info info;
  info.windowNumber = *entry.number;
  info.pid = static_cast<platform::Pid>(*pid);
  if (fields.name)
    if (const auto* title = fields.name->get_ptr<const Row::string_t*>()) info.title.emplace(*title);
  info.bounds = *bounds;
  info.layer = static_cast<int>(*layer);
  entry.info = std::move(info);
  if (const auto* onScreen = fields.onScreen ? fields.onScreen->get_ptr<const Row::boolean_t*>() : nullptr)
    entry.onScreen = *onScreen;
  return entry;
}

std::shared_ptr<const WindowList::Listing> WindowList::listing(bool onScreenOnly, Replaced* replaced) const {
  const std::uint32_t options =
      platform::kWindowListExcludeDesktopElements | (onScreenOnly ? platform::kWindowListOnScreenOnly : 0);
  auto rows = server_.windowList(options);
  if (!rows) return nullptr;
  const std::lock_guard lock(mutex_);
  std::shared_ptr<const Listing>& kept = listings_[onScreenOnly ? 1 : 0];
  if (kept && kept->rows.isSameList(*rows)) return kept;

  auto listing = std::make_shared<Listing>();
  auto candidates = std::make_shared<std::vector<Info>>();
  listing->numbers.reserve(rows->size());
  candidates->reserve(rows->size());
  std::set<platform::Pid> floating;
  ++reads_;
  // A list of the table read last (its windows in a new order, or the other kind of list) finds
  // each row by its place in the table rather than among all the rows decoded.
  const auto& table = rows->table();
  if (!table || decodedTable_.lock() != table) {
    decodedTable_ = table;
    decodedByPlace_.assign(table ? table->size() : 0, nullptr);
  }
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const auto& shared = (*rows)[i];
    if (!shared) {
      listing->numbers.emplace_back();
      continue;
    }
    const DecodedRow*& known = decodedByPlace_[rows->placeOf(i)];
    if (!known) known = &decoded(shared);
    const DecodedRow& row = *known;
    listing->numbers.push_back(row.number);
    if (!row.info) continue;
    if (row.info->layer == kFloatingLayer) floating.insert(row.info->pid);
    candidates->push_back(*row.info);
    candidates->back().isOnScreen = row.onScreen.value_or(onScreenOnly);
  }
  // Rows no longer listed are forgotten once they outnumber the rows listed now: an on-screen
  // list holds fewer rows than a list of all, and each would otherwise decode the other's again.
  if (decoded_.size() > 2 * rows->size() + 64) {
    // Rows found by their place were not marked read: the places are found anew after.
    std::erase_if(decoded_, [&](const auto& entry) { return reads_ - entry.second.read > 2; });
    decodedTable_.reset();
  }
  listing->rows = std::move(*rows);
  listing->candidates = std::move(candidates);
  listing->floating.assign(floating.begin(), floating.end());
  if (replaced) replaced->listing = std::move(kept);
  kept = std::move(listing);
  return kept;
}

std::optional<WindowList::Info> WindowList::frontWindow(platform::Pid pid) const {
  // Asked every second for the front application: only its own windows are looked at. Strips
  // are judged within a process, so they come out as they would from the whole list.
  const auto read = listing(true);
  if (!read) return std::nullopt;
  std::vector<Info> windows;
  {
    const std::lock_guard lock(mutex_);
    if (!read->byProcess) {
      auto& byProcess = read->byProcess.emplace();
      for (std::uint32_t i = 0; i < read->candidates->size(); ++i)
        byProcess[(*read->candidates)[i].pid].push_back(i);
    }
    auto own = read->byProcess->find(pid);
    if (own == read->byProcess->end()) return std::nullopt;
    windows.reserve(own->second.size());
    for (std::uint32_t i : own->second) windows.push_back((*read->candidates)[i]);
  }
  const bool anyFloating =
      std::any_of(windows.begin(), windows.end(), [](const Info& w) { return w.layer == kFloatingLayer; });
  if (anyFloating && !floatsCount(pid))
    std::erase_if(windows, [](const Info& w) { return w.layer == kFloatingLayer; });
  windows = withoutThinStrips(std::move(windows));
  std::vector<const Info*> own;
  for (const Info& w : windows) own.push_back(&w);
  return frontOf(pid, own);
}

std::optional<WindowList::Info> WindowList::frontWindow(platform::Pid pid,
                                                        const ChordSnapshot& snapshot) const {
  return frontOf(pid, snapshot.onScreenWindowsOf(pid));
}

std::optional<WindowList::Info> WindowList::frontOf(platform::Pid pid,
                                                    const std::vector<const Info*>& own) const {
  if (own.empty()) return std::nullopt;
  const bool allFloating =
      std::all_of(own.begin(), own.end(), [](const Info* w) { return w->layer == kFloatingLayer; });
  if (own.front()->layer != kFloatingLayer || allFloating) return *own.front();
  // A floating panel is in front; the window the user works in is the focused one.
  if (auto focused = ax_.focusedWindowNumber(pid))
    for (const Info* w : own)
      if (w->windowNumber == *focused) return *w;
  return *own.front();
}

std::shared_ptr<const WindowList::Keys> WindowList::liveWindowKeys() const {
  const auto read = judged(false);
  if (!read) return nullptr;
  const std::lock_guard lock(mutex_);
  return keysOf(*read, false);
}

std::shared_ptr<const platform::WindowRow> WindowList::rowOf(std::int64_t number) const {
  const auto read = listing(false);
  return read ? read->rowOf(number) : nullptr;
}

std::shared_ptr<const platform::WindowRow> WindowList::rowOf(std::int64_t number, const ChordRead& read) {
  return read.listing ? read.listing->rowOf(number) : nullptr;
}

std::optional<std::set<std::uint64_t>> WindowList::currentSpaceIDs(int connection) const {
  auto displays = server_.managedDisplaySpaces(connection);
  if (!displays || !displays->is_array() || displays->empty()) return std::nullopt;
  std::set<std::uint64_t> ids;
  for (const Json& display : *displays) {
    if (!display.is_object()) return std::nullopt;
    auto current = display.find("Current Space");
    if (current == display.end() || !current->is_object()) return std::nullopt;
    auto id = current->find("ManagedSpaceID");
    if (id == current->end()) return std::nullopt;
    auto value = spaceID(*id);
    if (!value) return std::nullopt;
    ids.insert(*value);
  }
  return ids;
}

std::set<std::int64_t> WindowList::numbersOnHiddenSpaces(const std::vector<std::int64_t>& numbers) const {
  const int connection = server_.mainConnection();
  const auto current = currentSpaceIDs(connection);
  std::set<std::int64_t> hidden;
  for (std::int64_t number : numbers) {
    auto spaces = server_.spacesForWindows(connection, 7, {number});
    bool readable = spaces && spaces->is_array();
    std::vector<std::uint64_t> ids;
    if (readable)
      for (const Json& s : *spaces) {
        auto id = spaceID(s);
        if (!id) {
          readable = false;
          break;
        }
        ids.push_back(*id);
      }
    if (!readable) {
      hidden.insert(number);
      continue;
    }
    if (ids.empty()) continue;
    if (!current ||
        std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return !current->contains(id); }))
      hidden.insert(number);
  }
  return hidden;
}

}  // namespace velvix
