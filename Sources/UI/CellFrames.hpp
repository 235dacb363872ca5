#pragma once
// The frames of the HUD's cells by entry index, in index order. Kept as one sorted array rather
// than a tree: a list of ten thousand entries is laid out again at every show and compared with
// its previous layout at every step of the selection, and a node per frame made each of those
// cost milliseconds.

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Platform/Geometry.hpp"

namespace velvix {

class CellFrames {
 public:
  using Entry = std::pair<int, Rect>;
  using const_iterator = std::vector<Entry>::const_iterator;

  CellFrames() = default;
  // From frames in any order; where an index comes twice, the later frame holds.
  explicit CellFrames(std::vector<Entry> entries) : entries_(std::move(entries)) {
    const auto byIndex = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (std::is_sorted(entries_.begin(), entries_.end(), byIndex) &&
        std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
          return a.first == b.first;
        }) == entries_.end())
      return;
    std::stable_sort(entries_.begin(), entries_.end(), byIndex);
    // The last of each run of equal indices is kept.
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (i + 1 == entries_.size() || entries_[i + 1].first != entries_[i].first) kept.push_back(entries_[i]);
    entries_ = std::move(kept);
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator find(int index) const {
    const auto at = lowerBound(index);
    return at != entries_.end() && at->first == index ? at : entries_.end();
  }
  bool contains(int index) const { return find(index) != entries_.end(); }
  const Rect& at(int index) const {
    const auto found = find(index);
    if (found == entries_.end()) throw std::out_of_range("no frame for that cell");
    return found->second;
  }
  // The frame of `index`, added (empty) where there is none.
  Rect& operator[](int index) {
    auto at = entries_.begin() + (lowerBound(index) - entries_.cbegin());
    if (at == entries_.end() || at->first != index) at = entries_.insert(at, Entry{index, Rect{}});
    return at->second;
  }

  bool operator==(const CellFrames&) const = default;

 private:
  const_iterator lowerBound(int index) const {
    return std::lower_bound(entries_.begin(), entries_.end(), index,
                            [](const Entry& entry, int i) { return entry.first < i; });
  }

  std::vector<Entry> entries_;
};

}  // namespace velvix
