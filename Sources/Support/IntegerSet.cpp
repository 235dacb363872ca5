/*
 * Keeps an open-addressed, linearly probed hash table whose slot count is a power of two and grows
 * it before it passes half full; kFree marks empty slots, and kFree itself is tracked by a flag.
 */
#include "Support/IntegerSet.hpp"

#include <algorithm>
#include <bit>

namespace velvix {

void IntegerSet::reserve(std::size_t expected) {
  // At most half the slots in use keeps the runs of taken slots short.
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(2 * expected, 8));
  if (wanted > slots_.size()) grow(wanted);
}

void IntegerSet::grow(std::size_t slots) {
  std::vector<std::int64_t> old = std::move(slots_);
  slots_.assign(slots, kFree);
  // 16 slots give shift 60, so slotOf keeps the product's top four bits, an index from 0 to 15.
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
  const std::size_t mask = slots - 1;
  for (std::int64_t value : old) {
    if (value == kFree) continue;
    std::size_t at = slotOf(value);
    while (slots_[at] != kFree) at = (at + 1) & mask;
    slots_[at] = value;
  }
}

bool IntegerSet::insert(std::int64_t value) {
  if (value == kFree) {
    if (hasFreeMarker_) return false;
    hasFreeMarker_ = true;
    ++size_;
    return true;
  }
  // Growth leaves a quarter in use: with 4 values in 8 slots, a fifth gives 10 > 8 and grows to 32
  // slots.
  if (2 * (size_ + 1) > slots_.size()) grow(std::bit_ceil(std::max<std::size_t>(4 * (size_ + 1), 8)));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = slotOf(value);; at = (at + 1) & mask) {
    if (slots_[at] == value) return false;
    if (slots_[at] == kFree) {
      slots_[at] = value;
      ++size_;
      return true;
    }
  }
}

void IntegerSet::clear() {
  if (size_ == 0) return;
  std::fill(slots_.begin(), slots_.end(), kFree);
  size_ = 0;
  hasFreeMarker_ = false;
}

}  // namespace velvix
