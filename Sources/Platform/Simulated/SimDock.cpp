/*
 * Keeps the simulated Dock's icons in Dock order and answers the layout and Accessibility
 * questions asked about them. Changes to `items_` (add, remove, noteMinimized) clear
 * `placesKnown_` and tell the desktop the Dock changed. `ids()` and `placeOf` then rebuild an
 * id-to-place index lazily on the next lookup. `frames()` lays out every tile in one pass from the
 * display's strip and `scroll_`, and `itemAt`, `frame`, `elementAt` and the attribute readers
 * index its result in step with `items_`. Dock elements are 64-bit ids with a kind tag in the top
 * byte and, for icons, a nesting level and the icon's id below it.
 */
#include "Platform/Simulated/SimDock.hpp"

#include <algorithm>
#include <utility>

#include "Platform/FileURL.hpp"
#include "Platform/Simulated/SimAccessibility.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimScreens.hpp"

namespace velvix::sim {

using platform::AXElement;
using platform::AXError;
using platform::AXValue;
namespace Attr = platform::AXAttribute;

namespace {
// Element tags of the Dock's own elements, beside the application, window and close-button
// elements of SimAccessibility (tags 1 to 3).
constexpr std::uint64_t kKindShift = 56;
// The list element carries no payload, so every list element equals `listElement()`.
constexpr std::uint64_t kListTag = 4, kItemTag = 5;
constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kKindShift) - 1;
// An item element's payload: the icon's id in the low bits, the sub-element level above them.
constexpr std::uint64_t kLevelShift = 40;
// In an element, an icon id keeps only its low 40 bits. Bits 40 to 55 hold the level:
// `itemElement(7, 2)` is `(5 << 56) | (2 << 40) | 7`, giving `idOf` 7 and `levelOf` 2.
constexpr std::uint64_t kIDMask = (std::uint64_t{1} << kLevelShift) - 1;

std::uint64_t idOf(AXElement element) {
  return element.id & kIDMask;
}
int levelOf(AXElement element) {
  return static_cast<int>((element.id & kPayloadMask) >> kLevelShift);
}
}  // namespace

platform::Pid SimDock::start() {
  // A running Dock is returned as it is, so calling start() twice never launches a second process.
  if (auto running = pid()) return *running;
  return desktop_.launch(
      {.bundleID = kBundleID, .name = "Dock", .activationPolicy = platform::ActivationPolicy::Accessory});
}

void SimDock::quit() {
  if (auto running = pid()) desktop_.terminate(*running);
}

std::optional<platform::Pid> SimDock::pid() const {
  // Every question about an icon asks it: it is looked up again only once the desktop changed,
  // through the bundle index (a desktop may run hundreds of applications).
  const std::uint64_t revision = desktop_.revision();
  // `pidRevision_` starts empty, so the first call always looks the process up. A cached "not
  // running" is reused just like a cached pid.
  if (pidRevision_ == revision) return pid_;
  const auto running = desktop_.apps(kBundleID);
  // When several processes carry the bundle id, the first one the desktop lists is taken.
  pid_ = running.empty() ? std::nullopt : std::optional(running.front()->pid);
  pidRevision_ = revision;
  return pid_;
}

int SimDock::section(SimDockItem::Kind kind) {
  // The separator opens the second part whenever it is added: a window minimised before it
  // still lies to its right, beside the folders and the other minimised windows.
  switch (kind) {
    case SimDockItem::Kind::application:
      return 0;
    case SimDockItem::Kind::separator:
      return 1;
    case SimDockItem::Kind::trash:
      return 3;
    default:
      return 2;
  }
}

std::uint64_t SimDock::add(SimDockItem item) {
  desktop_.noteDockChanged();
  item.id = nextID_++;
  const int rank = section(item.kind);
  // Inserting before the first icon of a later section puts the new icon at the end of its own
  // section. With [app, separator, trash], a folder (rank 2) stops at the trash and lands at place
  // 2. A second app (rank 0) stops at the separator and lands at place 1.
  auto at = std::find_if(items_.begin(), items_.end(),
                         [rank](const SimDockItem& i) { return section(i.kind) > rank; });
  // Every insertion shifts places, so the id index must be rebuilt before the next lookup.
  placesKnown_ = false;
  return items_.insert(at, std::move(item))->id;
}

std::uint64_t SimDock::addApplication(platform::Pid pid, std::optional<std::string> badge) {
  SimDockItem item;
  // A pid the desktop does not know still gets an icon, untitled and without a URL.
  if (const SimApp* app = std::as_const(desktop_).app(pid)) {
    item.title = app->name.value_or("");
    // The url is built from the bundle path, and `noteTerminated` later matches it by exact text.
    if (app->bundlePath) item.url = platform::FileURL::fromPath(*app->bundlePath, true);
  }
  item.statusLabel = std::move(badge);
  return add(std::move(item));
}

void SimDock::noteTerminated(const std::string& bundleURL) {
  for (SimDockItem& item : items_)
    if (item.kind == SimDockItem::Kind::application && item.url == bundleURL && item.statusLabel) {
      item.statusLabel.reset();
      // The desktop hears of a change only when a badge was actually removed.
      desktop_.noteDockChanged();
    }
}

void SimDock::noteMinimized(std::int64_t window, bool minimized) {
  // Any tile the window already has is removed first. Minimising twice therefore leaves one tile,
  // and restoring leaves none.
  if (std::erase_if(items_, [window](const SimDockItem& item) { return item.window == window; })) {
    placesKnown_ = false;
    desktop_.noteDockChanged();
  }
  // No tile is added while the Dock is not running or when the desktop has no such window.
  if (!minimized || !pid()) return;
  const SimWindow* w = std::as_const(desktop_).window(window);
  if (!w) return;
  SimDockItem item;
  item.kind = SimDockItem::Kind::minimizedWindow;
  item.title = w->title.value_or("");
  item.window = window;
  add(std::move(item));
}

const SimDockItem* SimDock::itemAt(Point point) const {
  if (!pid()) return nullptr;
  const std::vector<Rect> all = frames();
  // `frames()` gives one rect per icon in the same order, so place i is `items_[i]`. The first
  // frame containing the point wins.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].contains(point)) return &items_[i];
  return nullptr;
}

void SimDock::remove(std::uint64_t id) {
  // The change is noted even when no icon has this id.
  desktop_.noteDockChanged();
  std::erase_if(items_, [id](const SimDockItem& item) { return item.id == id; });
  placesKnown_ = false;
}

void SimDock::setBadge(std::uint64_t id, std::optional<std::string> label) {
  // Goes through `item()`, so the change is noted even when the id is unknown.
  if (SimDockItem* found = item(id)) found->statusLabel = std::move(label);
}

SimDockItem* SimDock::item(std::uint64_t id) {
  // The change is noted on every call, whether or not an icon is found or changed.
  desktop_.noteDockChanged();  // the caller may change the icon
  return const_cast<SimDockItem*>(find(id));
}

const std::vector<std::uint64_t>& SimDock::ids() const {
  // Looked up by id for every question Accessibility asks about an icon: a Dock of a thousand
  // minimized windows' tiles was searched from the start each time. The ids lie apart from the
  // icons, whose titles, addresses and badges fill many pages: a walk through the list reads few.
  if (!placesKnown_) {
    // Rebuilt only after a change cleared `placesKnown_`. `ids_` and `places_` always describe the
    // same order.
    ids_.clear();
    places_.clear();
    ids_.reserve(items_.size());
    places_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
      ids_.push_back(items_[i].id);
      places_.emplace(items_[i].id, i);
    }
    placesKnown_ = true;
  }
  return ids_;
}

std::optional<std::size_t> SimDock::placeOf(std::uint64_t id) const {
  const std::vector<std::uint64_t>& ids = this->ids();
  // Readers walk the icons in order: the one after the icon found last is tried first.
  for (std::size_t place : {lastPlace_, lastPlace_ + 1})
    if (place < ids.size() && ids[place] == id) {
      lastPlace_ = place;
      return place;
    }
  const auto found = places_.find(id);
  // An id that is not in the Dock, including one already removed, has no place.
  if (found == places_.end()) return std::nullopt;
  lastPlace_ = found->second;
  return found->second;
}

const SimDockItem* SimDock::find(std::uint64_t id) const {
  const auto place = placeOf(id);
  return place ? &items_[*place] : nullptr;
}

const SimDisplay* SimDock::dockDisplay() const {
  const auto& displays = std::as_const(desktop_).displays();
  if (displays.empty()) return nullptr;
  // An out-of-range `display` falls back to the first display rather than failing.
  return display < displays.size() ? &displays[display] : &displays.front();
}

std::optional<Rect> SimDock::strip() const {
  const SimDisplay* d = dockDisplay();
  if (!d) return std::nullopt;
  // The strip spans the display's full width and `kDockHeight` points, flush with its bottom edge.
  return Rect{d->frame.x, d->frame.maxY() - SimScreens::kDockHeight, d->frame.width, SimScreens::kDockHeight};
}

bool SimDock::followPointer(Point at) {
  const auto band = strip();
  if (!band || !band->contains(at)) return false;
  const double room = band->width - 2 * kEdgeMargin;
  double total = -kTileSpacing;
  for (const SimDockItem& item : items_)
    total += (item.kind == SimDockItem::Kind::separator ? kSeparatorWidth : kTileSize) + kTileSpacing;
  // If the icons fit even at the smallest size, the Dock never scrolls and `scroll_` stays as it
  // is.
  if (total * kSmallestTile / kTileSize <= room) return false;
  // With a strip at x 0 and 1280 wide, room is 1264. A pointer at x 640 gives (640 - 8) / 1264 =
  // 0.5, the middle of the Dock.
  const double scroll = std::clamp((at.x - band->x - kEdgeMargin) / room, 0.0, 1.0);
  // An unchanged position reports no movement, so the caller need not redraw.
  if (scroll == scroll_) return false;
  scroll_ = scroll;
  return true;
}

std::optional<Rect> SimDock::frame(std::uint64_t id) const {
  const auto place = placeOf(id);
  if (!place) return std::nullopt;
  const std::vector<Rect> all = frames();
  if (all.empty()) return std::nullopt;
  return all[*place];
}

std::vector<Rect> SimDock::frames() const {
  auto band = strip();
  if (!band) return {};
  auto widthOf = [](const SimDockItem& item) {
    return item.kind == SimDockItem::Kind::separator ? kSeparatorWidth : kTileSize;
  };
  // n tiles have n - 1 gaps, hence the start at minus one spacing. An empty Dock totals -4 and
  // keeps scale 1.
  double total = -kTileSpacing;
  for (const SimDockItem& item : items_) total += widthOf(item) + kTileSpacing;
  // Too many icons for the screen's width: all of them shrink alike until they fit, as the
  // system's Dock does, rather than running off both edges; past the smallest size the part the
  // pointer points to shows.
  const double room = band->width - 2 * kEdgeMargin;
  // For 30 apps, total = 30·56 + 29·4 = 1796 against a room of 1264: scale 0.704, and the tiles
  // fill the room exactly. For 100 apps, total = 5996 and room/total ≈ 0.21 falls below 20/56 ≈
  // 0.357, so the scale stops there.
  const double scale = total > room && total > 0 ? std::max(room / total, kSmallestTile / kTileSize) : 1.0;
  const double tile = kTileSize * scale;
  const double top = band->y + (band->height - tile) / 2;
  std::vector<Rect> frames;
  frames.reserve(items_.size());
  const double length = total * scale;
  // In the 100-app case, length ≈ 2141 exceeds room by ≈ 877. At scroll 0.5 the first tile starts
  // about 438 points left of the margin.
  double x = length <= room ? band->midX() - length / 2 : band->x + kEdgeMargin - scroll_ * (length - room);
  for (const SimDockItem& item : items_) {
    frames.push_back({x, top, widthOf(item) * scale, tile});
    // Gaps shrink with the tiles, so the scaled length is exactly `total * scale`.
    x += (widthOf(item) + kTileSpacing) * scale;
  }
  return frames;
}

AXError SimDock::elementAt(Point point, AXElement& element) const {
  element = {};
  // An injected fault leaves `element` empty.
  if (hitTestFails) return AXError::failure;
  const std::vector<Rect> all = frames();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (const SimDockItem& item = items_[i]; all[i].contains(point)) {
      // Answers the innermost sub-element (level `nesting`), whose parent chain leads back to the
      // icon.
      element = itemElement(item.id, item.nesting);
      return AXError::success;
    }
  // Gaps between tiles and the margins belong to the list.
  if (auto band = strip(); band && band->contains(point)) {
    element = listElement();
    return AXError::success;
  }
  return AXError::noValue;
}

bool SimDock::isDockElement(AXElement element) {
  const std::uint64_t tag = element.id >> kKindShift;
  return tag == kListTag || tag == kItemTag;
}

AXElement SimDock::listElement() {
  return AXElement{kListTag << kKindShift};
}

AXElement SimDock::itemElement(std::uint64_t id, int level) {
  return AXElement{(kItemTag << kKindShift) | (static_cast<std::uint64_t>(level) << kLevelShift) |
                   (id & kIDMask)};
}

bool SimDock::exists(AXElement element) const {
  // The list exists whether or not the Dock process runs.
  if (element == listElement()) return true;
  if ((element.id >> kKindShift) != kItemTag) return false;
  const SimDockItem* item = find(idOf(element));
  // A sub-element deeper than the icon's current nesting counts as gone.
  return item && levelOf(element) <= item->nesting;
}

std::string SimDock::subrole(SimDockItem::Kind kind) {
  switch (kind) {
    case SimDockItem::Kind::application:
      return "AXApplicationDockItem";
    case SimDockItem::Kind::folder:
      return "AXFolderDockItem";
    case SimDockItem::Kind::trash:
      return "AXTrashDockItem";
    case SimDockItem::Kind::separator:
      return "AXSeparatorDockItem";
    case SimDockItem::Kind::minimizedWindow:
      return "AXMinimizedWindowDockItem";
  }
  return {};
}

AXError SimDock::copyAttribute(AXElement element, const std::string& attribute, AXValue& value) const {
  // Any element that is not the Dock's own is answered as the Dock application's element.
  if (!isDockElement(element)) {
    // The Dock application itself: its one child is the list of icons.
    if (attribute != Attr::kChildren) return AXError::attributeUnsupported;
    value = std::vector<AXElement>{listElement()};
    return AXError::success;
  }
  if (element == listElement()) {
    if (attribute == Attr::kRole) {
      value = std::string("AXList");
      return AXError::success;
    }
    if (attribute == Attr::kParent) {
      auto running = pid();
      // While the Dock is not running, the list has no parent.
      if (!running) return AXError::noValue;
      value = desktop_.accessibility().applicationElement(*running);
      return AXError::success;
    }
    if (attribute != Attr::kChildren) return AXError::attributeUnsupported;
    std::vector<AXElement> children;
    children.reserve(ids().size());
    // The list's children are level-0 icon elements only, in Dock order.
    for (std::uint64_t id : ids()) children.push_back(itemElement(id));
    value = std::move(children);
    return AXError::success;
  }
  const SimDockItem* item = find(idOf(element));
  // An icon that is gone, or a level beyond its nesting, gives invalidElement rather than noValue.
  if (!item || levelOf(element) > item->nesting) return AXError::invalidElement;
  // Injected failures are checked before everything else, including children and parent.
  if (item->failingAttributes.contains(attribute)) return AXError::failure;
  if (auto answer = copyItemAttribute(*item, levelOf(element), attribute, value)) return *answer;
  return AXError::attributeUnsupported;
}

std::optional<AXError> SimDock::copyItemAttribute(const SimDockItem& item, int level,
                                                  const std::string& attribute, AXValue& value) const {
  if (attribute == Attr::kChildren) {
    // Each level has a single child, one level deeper, forming a chain from the icon down to level
    // `nesting`.
    value = level < item.nesting ? std::vector<AXElement>{itemElement(item.id, level + 1)}
                                 : std::vector<AXElement>{};
    return AXError::success;
  }
  if (attribute == Attr::kParent) {
    value = level == 0 ? listElement() : itemElement(item.id, level - 1);
    return AXError::success;
  }
  if (level > 0) {
    // A plain group inside the icon, as large as the icon; nothing else to tell.
    if (attribute == Attr::kRole) {
      value = std::string("AXGroup");
    } else if (attribute == Attr::kPosition || attribute == Attr::kSize) {
      // A sub-element reports exactly its icon's frame.
      auto tile = frame(item.id);
      if (!tile) return AXError::noValue;
      value = attribute == Attr::kPosition ? AXValue(tile->origin()) : AXValue(tile->size());
    } else {
      return std::nullopt;
    }
    return AXError::success;
  }
  if (attribute == Attr::kRole) {
    value = std::string("AXDockItem");
  } else if (attribute == Attr::kSubrole) {
    value = subrole(item.kind);
  } else if (attribute == Attr::kTitle) {
    value = item.title;
  } else if (attribute == Attr::kURL) {
    // A missing URL or badge gives noValue, not an empty value.
    if (!item.url) return AXError::noValue;
    value = platform::AXURLValue{*item.url};
  } else if (attribute == Attr::kStatusLabel) {
    if (!item.statusLabel) return AXError::noValue;
    value = *item.statusLabel;
  } else if (attribute == Attr::kPosition || attribute == Attr::kSize) {
    auto tile = frame(item.id);
    if (!tile) return AXError::noValue;
    if (attribute == Attr::kPosition) {
      value = tile->origin();
    } else {
      value = tile->size();
    }
  } else {
    return std::nullopt;
  }
  return AXError::success;
}

}  // namespace velvix::sim
