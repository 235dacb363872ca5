/*
 * Moves this content's pictures, icons and Dock badge into a HUD cell and finds where its texts
 * lie; fill copies those texts at once, while fillAllButTexts returns them for a later copyInto.
 */
#include "UI/HUD/HUDCellContent.hpp"

#include <utility>

#include "UI/HUD/HUDCell.hpp"

namespace velvix {

std::optional<platform::Pid> HUDCellContent::iconProcess(const SwitchableItem& item) {
  return item.kind == ItemKind::app ? item.pid : std::nullopt;
}

void HUDCellContent::Texts::copyInto(HUDCell& cell) const {
  cell.item = *item;
  cell.headerTitle = *headerTitle;
}

HUDCellContent::Texts HUDCellContent::fillAllButTexts(const SwitchableItem& item, HUDCell& cell) && {
  cell.frozenThumb = std::move(still);
  cell.liveThumb = std::move(liveFrame);
  // Only window pictures carry the close control; a browser's placeholder window has nothing
  // of its own to close.
  cell.closable = cell.metrics.thumbnails && !HUDCell::isAuxiliary(item);
  cell.appIcon = std::move(appIcon);
  cell.siteIcon = std::move(siteIcon);
  cell.dockBadge = std::move(dockBadge);
  // The picture's title heads the cell only for an application entry, and only when it is given
  // and not empty; otherwise the entry's own title does.
  const bool pictureTitled = headerNamesPicture(item) && pictureTitle && !pictureTitle->empty();
  // Texts keeps pointers into `item` and the pictureTitle string, so both must outlive copyInto.
  return Texts{&item, pictureTitled ? pictureTitle : &item.title};
}

void HUDCellContent::fill(const SwitchableItem& item, HUDCell& cell) && {
  std::move(*this).fillAllButTexts(item, cell).copyInto(cell);
}

}  // namespace velvix
