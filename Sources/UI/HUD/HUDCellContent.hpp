#pragma once
// What a HUD cell shows of its entry: the entry's title (under the icon, or in the header above
// its picture), its application's icon, a tab's site icon, the Dock badge, the window's picture
// (a live frame over the still) and, for an entry that may be closed from the HUD, the close
// control. The switcher's bar and the settings' miniature of it fill their cells here alone, so
// what a cell shows changes in one place; where a cell sits and how it is highlighted stay theirs.

#include <optional>
#include <string>

#include <QImage>

#include "Core/SwitchableItem.hpp"

namespace velvix {

struct HUDCell;

struct HUDCellContent {
  // Looked up by whoever shows the entry, as the questions below say; a null picture and no badge
  // show nothing in their place.
  QImage appIcon;   // the icon of the entry's bundle id, of the process iconProcess() names
  QImage siteIcon;  // a tab's site icon, once loaded (null: the symbol badge shows)
  std::optional<std::string> dockBadge;
  QImage still;      // the picture of the window taken when the HUD opened
  QImage liveFrame;  // while the entry is streamed, its latest frame, shown in place of the still
  // The window's title when its picture was taken, for an entry whose header names it.
  const std::string* pictureTitle = nullptr;

  // The process whose own icon the entry shows: an application's or window's running process. A
  // tab shows its browser's icon, whichever process runs it.
  static std::optional<platform::Pid> iconProcess(const SwitchableItem& item);
  // Whether the header above an entry's picture names the window as it was when the picture was
  // taken (an application's or window's does, as its entry's title may be older) rather than the
  // entry's own title.
  static bool headerNamesPicture(const SwitchableItem& item) { return item.kind == ItemKind::app; }

  // Where a cell's texts lie: its entry, and the header's title in the entry or the picture's.
  struct Texts {
    const SwitchableItem* item;
    const std::string* headerTitle;
    void copyInto(HUDCell& cell) const;
  };
  // Puts this content of `item` into `cell`, whose metrics are set, all but its texts, which it
  // says where to find: the bar looks at every cell in view of a new list and draws few of them,
  // and copying the texts into the others was a good part of the look.
  Texts fillAllButTexts(const SwitchableItem& item, HUDCell& cell) &&;
  // Puts all of it into `cell`, whose metrics are set.
  void fill(const SwitchableItem& item, HUDCell& cell) &&;
};

}  // namespace velvix
