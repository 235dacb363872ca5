/*
 * Keeps one pixmap-cache key per slot and drops stale slots in occasional sweeps.
 */
#include "UI/HUD/EntryCompositions.hpp"

#include <algorithm>

#include <QPixmap>

namespace velvix {

QPixmap EntryCompositions::find(const std::string& slot, const QString& name) const {
  QPixmap picture;
  // A slot under another name, or whose key the cache has dropped, gives the null pixmap.
  if (auto kept = kept_.find(slot); kept != kept_.end() && kept->second.name == name)
    QPixmapCache::find(kept->second.key, &picture);
  return picture;
}

void EntryCompositions::keep(const std::string& slot, const QString& name, const QPixmap& picture) {
  Kept& kept = kept_[slot];
  // The old composition is freed now instead of waiting for the cache's byte bound.
  if (kept.key.isValid()) QPixmapCache::remove(kept.key);
  kept = {name, QPixmapCache::insert(picture)};
  if (kept_.size() > forgetAbove_) {
    std::erase_if(kept_, [](const auto& entry) { return !entry.second.key.isValid(); });
    // For example, the sweep runs at 257 slots; if 200 remain, the next sweep waits until there
    // are more than 400.
    forgetAbove_ = std::max(kForgetAbove, 2 * kept_.size());
  }
}

}  // namespace velvix
