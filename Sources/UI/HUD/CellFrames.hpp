#pragma once
// The frames of the HUD's cells by entry index, in index order. Kept as one sorted array rather
// than a tree: a list of ten thousand entries is laid out again at every show and compared with
// its previous layout at every step of the selection, and a node per frame made each of those
// cost milliseconds. Copies share the array until one of them is changed: the bar hands its frames
// to the model, and keeps the last ones to compare, at every layout.

#include <algorithm>
#include <memory>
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
  explicit CellFrames(std::vector<Entry> entries) {
    const auto byIndex = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), byIndex) ||
        std::adjacent_find(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
          return a.first == b.first;
        }) != entries.end()) {
      std::stable_sort(entries.begin(), entries.end(), byIndex);
      // The last of each run of equal indices is kept.
      std::vector<Entry> kept;
      kept.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i + 1].first != entries[i].first) kept.push_back(entries[i]);
      entries = std::move(kept);
    }
    entries_ = std::make_shared<std::vector<Entry>>(std::move(entries));
  }

  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  std::size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }

  const_iterator find(int index) const {
    const auto at = lowerBound(index);
    return at != end() && at->first == index ? at : end();
  }
  bool contains(int index) const { return find(index) != end(); }
  const Rect& at(int index) const {
    const auto found = find(index);
    if (found == end()) throw std::out_of_range("no frame for that cell");
    return found->second;
  }
  // The frame of `index`, added (empty) where there is none.
  Rect& operator[](int index) {
    const auto offset = lowerBound(index) - begin();
    std::vector<Entry>& own = owned();
    auto at = own.begin() + offset;
    if (at == own.end() || at->first != index) at = own.insert(at, Entry{index, Rect{}});
    return at->second;
  }

  bool operator==(const CellFrames& other) const {
    return entries_ == other.entries_ || entries() == other.entries();
  }

 private:
  const std::vector<Entry>& entries() const {
    static const std::vector<Entry> none;
    return entries_ ? *entries_ : none;
  }
  // The array, this copy's own from now on.
  std::vector<Entry>& owned() {
    if (!entries_ || entries_.use_count() > 1) entries_ = std::make_shared<std::vector<Entry>>(entries());
    return *entries_;
  }
  const_iterator lowerBound(int index) const {
    return std::lower_bound(begin(), end(), index, [](const Entry& entry, int i) { return entry.first < i; });
  }

  std::shared_ptr<std::vector<Entry>> entries_;  // none: no frames
};

}  // namespace velvix
