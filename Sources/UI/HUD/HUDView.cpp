#include "UI/HUD/HUDView.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QRegion>
#include <QResizeEvent>
#include <QToolTip>

#include "Core/BadgeStore.hpp"
#include "Core/FaviconStore.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Platform/AccessibilityDisplay.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/RecycledImage.hpp"
#include "Platform/Qt/RowSlices.hpp"
#include "UI/Glass/FrostBackdropView.hpp"
#include "UI/Glass/HUDGlassSurface.hpp"
#include "UI/HUD/AppIconImages.hpp"
#include "UI/HUD/HUDBarAccessible.hpp"
#include "UI/HUD/HUDBarLayout.hpp"
#include "UI/HUD/HUDCellContent.hpp"
#include "UI/HUD/HUDDragGhost.hpp"
#include "UI/HUD/HUDModel.hpp"
#include "UI/HUD/HUDSiteIcons.hpp"

namespace velvix {

namespace {

bool affectsLayout(HUDModel::Property p) {
  using P = HUDModel::Property;
  // The selection too: a row wider than the panel scrolls to keep the selected cell in view.
  return p == P::items || p == P::rows || p == P::cellWidths || p == P::fittedIconSize ||
         p == P::usesThumbnails || p == P::dragEnabled || p == P::selectedIndex;
}

}  // namespace

class HUDView::Bar final : public QWidget, public HUDAccessibleElements {
 public:
  Bar(HUDModel& model, platform::MainLoop& loop, const platform::AccessibilityDisplay& display,
      const BadgeStore& badges, const ThumbnailStore& thumbnails, FaviconStore& favicons)
      : model_(model),
        loop_(loop),
        display_(display),
        badges_(badges),
        thumbnails_(thumbnails),
        siteIcons_(&favicons) {
    HUDBarAccessible::install();
    setObjectName(kBarName);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    siteIcons_.onChange = [this] { redrawCells(); };
  }

  // Something a cell is drawn from changed: the sheet looks at its cells again.
  void cellsChanged() {
    ++cellsVersion_;
    changedCells_.clear();
  }
  // Something only the cell at `index` is drawn from changed: the sheet looks at it alone. Told
  // only while there is a sheet to look, and a few at most: past those, at all of them.
  void cellChanged(int index) {
    if (frames_.size() < kSheetFromCells) return;
    if (changedCells_.size() >= kMostToldCells) return cellsChanged();
    changedCells_.push_back(index);
  }
  // The same for a change from outside the model (an icon, a badge), which may touch any cell.
  void redrawCells() {
    cellsChanged();
    update();
  }

  AppIconImages& icons() { return icons_; }
  const CellFrames& frames() const { return frames_; }

  void modelChanged(HUDModel::Property property) {
    using P = HUDModel::Property;
    if (property == P::selectedIndex || property == P::hoverIndex) {
      // A step of the selection (or the pointer) changes two cells, their titles with them: only
      // they are repainted, unless the step scrolled a long row and every cell moved.
      if (property == P::selectedIndex && scrolls_) {
        const auto before = frames_;
        relayout();
        if (frames_ != before) {
          cellsChanged();
          shownSelection_ = model_.selectedIndex();
          shownHover_ = model_.hoverIndex();
          update();
          return;
        }
      }
      std::optional<int>& shown = property == P::selectedIndex ? shownSelection_ : shownHover_;
      const std::optional<int> now =
          property == P::selectedIndex ? std::optional<int>(model_.selectedIndex()) : model_.hoverIndex();
      if (shown != now) {
        // Among stills the selection is only the ring: the pictures inside it stay as they are.
        const bool ringOnly = property == P::selectedIndex && model_.usesThumbnails();
        for (const std::optional<int>& index : {shown, now})
          if (index) {
            cellChanged(*index);
            update(ringOnly ? ringBounds(*index) : paintBounds(*index));
          }
        shown = now;
      }
      return;
    }
    if (property == P::liveFrame || property == P::liveItemID) {
      // The live preview changes the cell it shows in, and the one it left.
      const std::optional<int> live = liveIndex();
      for (const std::optional<int>& index : {shownLive_, live})
        if (index) {
          cellChanged(*index);
          update(paintBounds(*index));
        }
      shownLive_ = live;
      return;
    }
    cellsChanged();
    if (property == P::items) {
      siteIcons_.follow(model_.items());
      // A new list: icons are asked for again, and pictures nobody holds any more are let go. A
      // picture still held keeps its wrapping, so its scaled copies from earlier lists are found
      // in the pixmap cache again.
      icons_.forgetProvided();
      // (The entry holds the pixels twice: its own reference and its QImage's.)
      std::erase_if(wrapped_, [](const auto& entry) { return entry.second.bits.use_count() <= 2; });
    }
    if (property == P::dragIndex || property == P::items) followDragSource();
    if (affectsLayout(property)) relayout();
    shownSelection_ = model_.selectedIndex();
    shownHover_ = model_.hoverIndex();
    shownLive_ = liveIndex();
    update();
  }

  // The cell the live preview shows in: the list's first (where a show starts it) or the selected
  // one, looked at first, as a walk of a list of thousands compares as many names and is asked
  // at every change of the model.
  std::optional<int> liveIndex() const {
    const auto& id = model_.liveItemID();
    if (!id) return std::nullopt;
    const auto& items = model_.items();
    for (const auto likely : {std::size_t{0}, static_cast<std::size_t>(model_.selectedIndex())})
      if (likely < items.size() && items[likely].id == *id) return static_cast<int>(likely);
    for (std::size_t i = items.size(); i-- > 0;)
      if (items[i].id == *id) return static_cast<int>(i);
    return std::nullopt;
  }

  // The cell's shape at its place in the bar: its size and where its title may go.
  HUDCell shape(int index) const {
    HUDCell cell;
    shapeInto(index, cell);
    return cell;
  }
  // The same into a cell just made.
  void shapeInto(int index, HUDCell& cell) const {
    cell.metrics = {model_.fittedIconSize(), model_.usesThumbnails()};
    const auto i = static_cast<std::size_t>(index);
    if (i < model_.cellWidths().size()) cell.frozenWidth = model_.cellWidths()[i];
    if (auto frame = frames_.find(index); frame != frames_.end()) {
      const double hpad = cell.metrics.hpad();
      cell.titleLimits = std::pair{hpad - frame->second.x, width() - hpad - frame->second.x};
    }
  }

  // Where the cell draws, glows and its title included, in the bar's coordinates.
  QRect paintBounds(int index) const {
    auto frame = frames_.find(index);
    if (frame == frames_.end()) return {};
    return paintBounds(shape(index), frame->second);
  }
  // The same for a cell of that shape at `frame`.
  static QRect paintBounds(const HUDCell& cell, const Rect& frame) {
    const Size size = cell.size();
    const double m = HUDCell::kLayerMargin;
    QRectF bounds(0, 0, size.width, size.height);
    // Only icon cells draw a title under them; a thumbnail cell's title is in its header.
    if (!cell.metrics.thumbnails) {
      const Rect title = cell.titleRect();
      bounds = bounds.united(QRectF(title.x, title.y, title.width, title.height));
    }
    return bounds.adjusted(-m, -m, m, m).translated(frame.x, frame.y).toAlignedRect();
  }

  void paintCellAt(QPainter& painter, int index, const Rect& frame, bool reduceTransparency) {
    if (auto drawn = cell(index)) paintCell(painter, *drawn, frame, reduceTransparency);
  }
  static void paintCell(QPainter& painter, const HUDCell& cell, const Rect& frame, bool reduceTransparency) {
    // The cell leaves the painter's state as it found it but for where it stands, so only that
    // is put back: saving the whole state for each of a thousand cells cost more than a copy.
    const QTransform before = painter.worldTransform();
    painter.translate(frame.x, frame.y);
    cell.paint(painter, reduceTransparency);
    painter.setWorldTransform(before);
  }

  // Where the cell draws as it is now. A thumbnail cell that is neither highlighted nor part of a
  // drag draws no glow, and without a Dock badge nothing past its frame: a step of the selection
  // beside it then leaves it alone instead of drawing all of it clipped away.
  QRect drawnBounds(int index, const Rect& frame) const {
    const auto i = static_cast<std::size_t>(index);
    const auto& items = model_.items();
    const bool plain = model_.usesThumbnails() && i < items.size() && model_.selectedIndex() != index &&
                       model_.hoverIndex() != index && dragRole(model_, index) == HUDDragRole::none &&
                       !fades_.contains(items[i].id) && !badges_.badge(items[i]);
    if (!plain) return paintBounds(index);
    return QRectF(frame.x, frame.y, frame.width, frame.height).adjusted(-3, -3, 3, 3).toAlignedRect();
  }

  // Where the selection ring of a thumbnail cell draws, its glow included. One rectangle rather
  // than the ring's band: the window system paints it as one run of pixels per row (and that of
  // the neighbour as well, as their rings overlap), where a band would cost four.
  QRect ringBounds(int index) const {
    auto frame = frames_.find(index);
    if (frame == frames_.end()) return {};
    const Rect c = shape(index).contentFrame();
    const double reach = HUDCell::kRingOuterReach + 1;
    return QRectF(frame->second.x + c.x, frame->second.y + c.y, c.width, c.height)
        .adjusted(-reach, -reach, reach, reach)
        .toAlignedRect();
  }

  void relayout() {
    const HUDMetrics metrics{model_.fittedIconSize(), model_.usesThumbnails()};
    auto frames = HUDBarLayout::cellFrames(
        metrics, model_.rows(), static_cast<int>(model_.items().size()), model_.cellWidths(),
        {static_cast<double>(width()), static_cast<double>(height())}, model_.selectedIndex());
    frames_ = std::move(frames);
    cellsChanged();
    if (frames_.size() < kSheetFromCells) releaseSheet();  // drawn directly from now on
    // Only rows wider or taller than the bar move with the selection; otherwise a step leaves
    // every frame.
    const double hpad = metrics.hpad(), right = width() - hpad;
    const double top = metrics.vpad() + metrics.extraTop();
    const double bottom = height() - metrics.vpad() - metrics.extraBottom();
    scrolls_ = std::any_of(frames_.begin(), frames_.end(), [&](const auto& entry) {
      return entry.second.x < hpad - 0.5 || entry.second.maxX() > right + 0.5 || entry.second.y < top - 0.5 ||
             entry.second.maxY() > bottom + 0.5;
    });
    // Frames are collected only where tabs may be dragged.
    if (model_.dragEnabled()) model_.cellFrames = frames_;
  }

  // The parts of the bar that opaque stills cover whole, in whole points: nothing beneath them
  // shows, so the frost need not be drawn there. A live frame, a fading cell and a still with
  // any transparent pixel cover nothing; the rounded corners, and a point more, are left out.
  QRegion opaqueRegion() {
    QRegion covered;
    if (!model_.usesThumbnails()) return covered;
    const auto& items = model_.items();
    const auto& thumbs = model_.cellThumbs();
    for (const auto& [index, frame] : frames_) {
      const auto i = static_cast<std::size_t>(index);
      if (i >= items.size() || i >= thumbs.size() || !thumbs[i]) continue;
      if (model_.liveFrame() && model_.liveItemID() == items[i].id) continue;
      HUDCell cell = shape(index);
      cell.dragRole = dragRole(model_, index);
      if (auto fade = fades_.find(items[i].id); fade != fades_.end())
        cell.opacity = fade->second.at(uptime());
      if (cell.effectiveOpacity() < 1 || !isOpaque(*thumbs[i])) continue;
      const Rect picture =
          HUDCell::windowPictureArea(cell.pictureRect(), thumbs[i]->pixelWidth(), thumbs[i]->pixelHeight());
      const double inset = cell.metrics.pictureCornerRadius() + 1;
      const QRectF inside = QRectF(frame.x + picture.x, frame.y + picture.y, picture.width, picture.height)
                                .adjusted(inset, inset, -inset, -inset);
      if (inside.width() < 1 || inside.height() < 1) continue;
      covered +=
          QRect(QPoint(static_cast<int>(std::ceil(inside.left())), static_cast<int>(std::ceil(inside.top()))),
                QPoint(static_cast<int>(std::floor(inside.right())) - 1,
                       static_cast<int>(std::floor(inside.bottom())) - 1));
    }
    return covered;
  }

  std::optional<HUDCell> cell(int index) { return cell(index, shape(index)); }
  // The cell at `index` filled in from its shape.
  std::optional<HUDCell> cell(int index, HUDCell cell) {
    const auto texts = fillAllButTexts(index, cell);
    if (!texts) return std::nullopt;
    texts->copyInto(cell);
    return cell;
  }

  // Fills in the cell at `index` from its shape, all but its entry and header title, which it
  // says where to find (HUDCellContent::fillAllButTexts).
  std::optional<HUDCellContent::Texts> fillAllButTexts(int index, HUDCell& cell) {
    const auto& items = model_.items();
    if (index < 0 || index >= static_cast<int>(items.size())) return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    const SwitchableItem& item = items[i];
    cell.isSelected = model_.selectedIndex() == index;
    cell.isHovered = model_.hoverIndex() == index;
    cell.dragRole = dragRole(model_, index);
    if (auto fade = fades_.find(item.id); fade != fades_.end()) cell.opacity = fade->second.at(uptime());
    HUDCellContent content;
    if (i < model_.cellThumbs().size() && model_.cellThumbs()[i])
      content.still = wrapped(*model_.cellThumbs()[i]);
    if (model_.liveFrame() && model_.liveItemID() == item.id)
      content.liveFrame = qt::toQImage(*model_.liveFrame());
    content.appIcon = icons_.icon(item.bundleID, HUDCellContent::iconProcess(item));
    if (auto site = siteIcons_.icon(item.id)) content.siteIcon = wrapped(*site);
    content.dockBadge = badges_.badge(item);
    if (HUDCellContent::headerNamesPicture(item))
      if (const auto* cached = thumbnails_.entry(item.id); cached && cached->title)
        content.pictureTitle = &*cached->title;
    return std::move(content).fillAllButTexts(item, cell);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const bool reduceTransparency = display_.reduceTransparency();
    if (frames_.size() >= kSheetFromCells && paintFromSheet(painter, *event, reduceTransparency)) {
      paintGhost(painter, reduceTransparency);
      return;
    }
    // Of a list longer than the bar holds, only the cells in view are looked at: a cell draws
    // within its glow's margin and a title at most a cell wide and high past its frame.
    const QRect changed = event->rect();
    for (const auto& [index, frame] : frames_) {
      if (!mayReach(frame, changed)) continue;
      if (!event->region().intersects(drawnBounds(index, frame))) continue;  // nothing of it changed
      paintCellAt(painter, index, frame, reduceTransparency);
    }
    paintGhost(painter, reduceTransparency);
  }

  // Whether a cell may draw into `area`: within its glow's margin, and a title at most a cell wide
  // and high past its frame. Asked of every cell of a list of thousands, so compared as it stands
  // rather than made into a rectangle of whole points first (which covers the same points).
  static bool mayReach(const Rect& frame, const QRect& area) {
    const double m = HUDCell::kLayerMargin;
    return !area.isEmpty() && frame.x - frame.width - m < area.right() + 1 &&
           frame.maxX() + frame.width + m > area.left() && frame.y - frame.height - m < area.bottom() + 1 &&
           frame.maxY() + frame.height + m > area.top();
  }

  // Draws the cells this paint shows from the sheet, after drawing into it those that changed
  // since it last held them; false where the painter does not draw whole device pixels, which
  // then draws the cells itself.
  bool paintFromSheet(QPainter& painter, const QPaintEvent& event, bool reduceTransparency) {
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (device.type() > QTransform::TxScale || scale < 1 || scale != device.m22() || painter.opacity() != 1.0)
      return false;
    const QPointF origin = device.map(QPointF(0, 0));
    const QPointF fraction(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y()));
    if (!bringSheetUpToDate(scale, fraction, event.region(), reduceTransparency)) return false;
    // The sheet's pixels fall on the device's: copied, not filtered.
    const QPointF at = -fraction / scale;
    for (const QRect& part : event.region())
      qt::paintInRowSlices(painter, part, [&] { painter.drawImage(at, sheet_.picture.image()); });
    return true;
  }

  // Draws into the sheet, for `scale` device pixels a point with the bar's origin `fraction` into
  // its first pixel, the cells reaching into `shown` that changed or moved since it last held them;
  // false for a size no picture is made at.
  bool bringSheetUpToDate(double scale, QPointF fraction, const QRegion& shown, bool reduceTransparency) {
    const QSize pixels(static_cast<int>(std::ceil(width() * scale + fraction.x())),
                       static_cast<int>(std::ceil(height() * scale + fraction.y())));
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) return false;
    // A sheet made again (a new size, scale or look) is cleared here and is stale as a whole.
    bool fresh = false;
    if (sheet_.picture.image().size() != pixels || sheet_.scale != scale || sheet_.fraction != fraction ||
        sheet_.reduceTransparency != reduceTransparency) {
      // Drawn over in the memory it had, at the same size or one that fits in it.
      QImage& image = sheet_.picture.reshape(pixels, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return false;
      image.setDevicePixelRatio(scale);
      image.fill(Qt::transparent);
      sheet_.scale = scale;
      sheet_.fraction = fraction;
      sheet_.reduceTransparency = reduceTransparency;
      sheet_.drawn.clear();
      sheet_.looked = {};
      fresh = true;
    }
    // Nothing a cell is drawn from changed since the cells were looked at here: a show's second
    // paint of the whole bar, a turn after the first, then costs a copy instead of a look at each
    // of a thousand cells. A fade changes its cells with time alone.
    const QRect shownBounds = shown.boundingRect();
    const std::uint64_t storeChanges = thumbnails_.changes();
    const bool unchanged = sheet_.looked.cells == cellsVersion_ && sheet_.looked.store == storeChanges;
    // Or only cells told apart changed (a step of the selection, a frame of the live preview):
    // those alone are looked at again, wherever they are in the part looked at, which then stays
    // current.
    const bool onlyTold = fades_.empty() && unchanged && sheet_.looked.at.contains(shownBounds);
    if (onlyTold && changedCells_.empty()) return true;
    std::vector<int> told = std::exchange(changedCells_, {});
    std::sort(told.begin(), told.end());
    told.erase(std::unique(told.begin(), told.end()), told.end());
    // The cells whose drawing reaches into what is shown, and those of them not as the sheet
    // holds them: drawn otherwise, or elsewhere (a new list packs its first rows anew and moves a
    // few cells). Where a cell was is cleared as well as where it is.
    std::vector<QRect> staleParts;
    std::vector<std::pair<int, Sheet::Drawn>> redrawn;
    // The cells looked at, in index order as the frames are: what is drawn again below is most
    // often one of them, and is then not made a second time. A cell looked at is given its texts
    // only when it is drawn.
    struct Looked {
      int index;
      QRect bounds;
      std::optional<HUDCell> cell;
      std::optional<HUDCellContent::Texts> texts;  // still to be copied into the cell
      const HUDCell& drawable() {
        if (texts) std::exchange(texts, std::nullopt)->copyInto(*cell);
        return *cell;
      }
    };
    std::vector<Looked> looked;
    looked.reserve(sheet_.drawn.size() + told.size());  // about as many as it held
    // The cell at `index` at `frame`, shaped where it stays (moved, the cells of a large bar cost
    // a tenth as much again as their looking at); left out where its drawing misses `within`.
    const auto lookAt = [&](int index, const Rect& frame, const QRegion* within) {
      Looked& entry = looked.emplace_back();
      entry.index = index;
      shapeInto(index, entry.cell.emplace());
      entry.bounds = paintBounds(*entry.cell, frame);
      if (within && !within->intersects(entry.bounds)) {
        looked.pop_back();
        return;
      }
      const QRect& bounds = entry.bounds;
      entry.texts = fillAllButTexts(index, *entry.cell);
      if (!entry.texts) entry.cell.reset();
      const std::size_t print =
          entry.texts ? entry.cell->fingerprint(*entry.texts->item, *entry.texts->headerTitle) : 0;
      const bool drawn = entry.cell.has_value();
      const auto held = sheet_.drawn.find(index);
      if (held != sheet_.drawn.end() ? held->second.print == print && held->second.bounds == bounds : !drawn)
        return;
      staleParts.push_back(bounds);
      if (held != sheet_.drawn.end()) staleParts.push_back(held->second.bounds);
      redrawn.emplace_back(index, Sheet::Drawn{print, bounds});
    };
    const auto findLooked = [&looked](int index) -> Looked* {
      auto at = std::lower_bound(looked.begin(), looked.end(), index,
                                 [](const Looked& entry, int i) { return entry.index < i; });
      return at != looked.end() && at->index == index ? &*at : nullptr;
    };
    if (onlyTold) {
      for (int index : told)
        if (auto frame = frames_.find(index); frame != frames_.end()) lookAt(index, frame->second, nullptr);
    } else {
      for (const auto& [index, frame] : frames_)
        if (mayReach(frame, shownBounds)) lookAt(index, frame, &shown);
      // Cells that left what is shown, or the list, are cleared where the sheet holds them.
      std::vector<int> gone;
      for (const auto& [index, held] : sheet_.drawn)
        if (shown.intersects(held.bounds) && !findLooked(index)) {
          staleParts.push_back(held.bounds);
          gone.push_back(index);
        }
      for (int index : gone) sheet_.drawn.erase(index);
      // What follows draws every stale cell, so the sheet is now current where this looked.
      QRect lookedAt = unchanged && told.empty() ? sheet_.looked.at : QRect();
      if (shown.rectCount() == 1 && (lookedAt.isEmpty() || shownBounds.contains(lookedAt)))
        lookedAt = shownBounds;
      sheet_.looked = {cellsVersion_, storeChanges, lookedAt};
    }
    if (staleParts.empty()) return true;
    QRegion stale;
    if (fresh || staleParts.size() > kStalePartsForWhole) {
      // A sheet made again, or most cells changed or moved (a scroll, another list): the sheet
      // is drawn anew, which costs less than a region of a thousand parts. A region of every
      // cell's part would clip each drawing to hundreds of rectangles, at as much again as the
      // drawing itself.
      stale = QRegion(rect());
      sheet_.drawn.clear();
    } else {
      for (const QRect& part : staleParts) stale += part;
    }
    // Cleared where they draw, and drawn again there with every cell that reaches into it (a
    // neighbour's glow or title may), so the sheet is as a whole new drawing would be. The
    // painter starts as one on the bar itself would.
    QPainter into(&sheet_.picture.image());
    into.setFont(font());
    into.setPen(palette().color(foregroundRole()));
    into.translate(fraction / scale);
    into.setClipRegion(stale);
    const QRect staleBounds = stale.boundingRect();
    if (!fresh) {  // (cleared as it was made again)
      into.setCompositionMode(QPainter::CompositionMode_Clear);
      qt::paintInRowSlices(into, staleBounds, [&] { into.fillRect(staleBounds, Qt::transparent); });
      into.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    for (const auto& [index, frame] : frames_) {
      if (!mayReach(frame, staleBounds)) continue;
      if (Looked* entry = findLooked(index)) {
        if (entry->cell && stale.intersects(entry->bounds))
          paintCell(into, entry->drawable(), frame, reduceTransparency);
      } else if (stale.intersects(paintBounds(index))) {
        paintCellAt(into, index, frame, reduceTransparency);
      }
    }
    for (const auto& [index, drawn] : redrawn) {
      if (drawn.print)
        sheet_.drawn[index] = drawn;
      else
        sheet_.drawn.erase(index);
    }
    return true;
  }

 public:
  // Draws what changed into the sheet ahead of a show at `scale` pixels a point, while the loop is
  // idle: the show then only copies it.
  void prepareSheet(double scale) {
    if (frames_.size() >= kSheetFromCells && scale >= 1)
      bringSheetUpToDate(scale, {}, QRegion(rect()), display_.reduceTransparency());
  }
  void releaseSheet() {
    sheet_ = {};
    changedCells_.clear();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const Point p = pointOf(event);
    press_ = Press{HUDBarLayout::cellAt(frames_, p), p};
    if (press_->index) {
      press_->itemID = model_.items()[static_cast<std::size_t>(*press_->index)].id;
      press_->onClose = closeControlAt(*press_->index, p);
    }
    model_.gesturePressed();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const Point p = pointOf(event);
    followHover(p);
    if (!press_ || !press_->index) return;
    const int index = *press_->index;
    if (!press_->dragging && !press_->onClose && model_.isDraggable(index) &&
        std::hypot(p.x - press_->start.x, p.y - press_->start.y) >= kDragThreshold)
      press_->dragging = true;
    if (press_->dragging) model_.gestureMoved(index, p);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !press_) return;
    const Press press = *press_;
    press_.reset();
    const Point p = pointOf(event);
    if (!press.index) return;
    const int index = *press.index;
    if (press.dragging) {
      model_.gestureReleased(index, p);
      return;
    }
    // A click ends where it began; if the list changed meanwhile, the cell holds another entry.
    if (!holds(index, press.itemID)) return;
    if (press.onClose) {
      if (closeControlAt(index, p) && model_.onClose) model_.onClose(index);
    } else if (HUDBarLayout::cellAt(frames_, p) == index && model_.onCommit) {
      model_.onCommit(index);
    }
  }

  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const Point p{help->pos().x() * 1.0, help->pos().y() * 1.0};
    if (auto text = helpTextAt(p))
      QToolTip::showText(help->globalPos(), QString::fromStdString(*text), this);
    else
      QToolTip::hideText();
    return true;
  }

  void leaveEvent(QEvent*) override {
    if (auto hovered = model_.hoverIndex()) model_.hoverLeft(*hovered);
  }

 public:
  // Each cell, then its minimized badge and close control, as assistive technologies see them.
  std::vector<Element> accessibleElements() const override {
    auto* self = const_cast<Bar*>(this);
    std::vector<Element> elements;
    auto rectOf = [](const Rect& r, const Rect& frame) {
      return QRectF(frame.x + r.x, frame.y + r.y, r.width, r.height).toAlignedRect();
    };
    for (const auto& [index, frame] : frames_) {
      auto drawn = self->cell(index);
      if (!drawn) continue;
      elements.push_back({QAccessible::ListItem,
                          QString::fromStdString(drawn->accessibilityLabel()),
                          {},
                          rectOf({0, 0, frame.width, frame.height}, frame)});
      if (auto label = drawn->minimizedBadgeLabel())
        elements.push_back({QAccessible::StaticText, QString::fromStdString(*label), "Minimized",
                            rectOf(*drawn->minimizedBadgeRect(), frame)});
      if (auto label = drawn->closeControlLabel())
        elements.push_back({QAccessible::Button, QString::fromStdString(*label), "Close",
                            rectOf(*drawn->closeControlRect(), frame)});
    }
    return elements;
  }

  std::optional<std::string> helpTextAt(Point p) {
    const auto index = HUDBarLayout::cellAt(frames_, p);
    if (!index) return std::nullopt;
    auto drawn = cell(*index);
    const Rect frame = frames_.at(*index);
    return drawn ? drawn->helpText({p.x - frame.x, p.y - frame.y}) : std::nullopt;
  }

 private:
  // The dragged cell's fade: from one opacity to another over the fade's duration, easing out.
  struct Fade {
    double from = 1, to = 1, start = 0;
    double at(double now) const {
      return from + (to - from) * HUDCell::easeOut((now - start) / HUDCell::kSourceFadeDuration);
    }
    bool done(double now) const { return now - start >= HUDCell::kSourceFadeDuration; }
  };

  double uptime() const { return loop_.uptime(); }

  // When the dragged entry changes, the old one fades back in and the new one out.
  void followDragSource() {
    std::optional<std::string> source;
    if (auto drag = model_.dragIndex(); drag && *drag >= 0 && *drag < static_cast<int>(model_.items().size()))
      source = model_.items()[static_cast<std::size_t>(*drag)].id;
    if (source == dragSource_) return;
    const double now = uptime();
    auto startFade = [&](const std::string& id, double from, double to) {
      if (auto running = fades_.find(id); running != fades_.end()) from = running->second.at(now);
      fades_[id] = Fade{from, to, now};
    };
    if (dragSource_) startFade(*dragSource_, HUDCell::kSourceOpacity, 1.0);
    if (source) startFade(*source, 1.0, HUDCell::kSourceOpacity);
    dragSource_ = source;
    if (!fadeTimer_.isValid())
      fadeTimer_ = loop_.every(1.0 / 60, [this] {
        const double t = uptime();
        std::erase_if(fades_, [&](const auto& fade) { return fade.second.done(t); });
        if (fades_.empty()) fadeTimer_.invalidate();
        update();
      });
  }

  struct Press {
    std::optional<int> index;
    Point start;
    std::string itemID;  // the entry in the cell when the button went down
    bool onClose = false;
    bool dragging = false;
  };

  static Point pointOf(const QMouseEvent* event) { return {event->position().x(), event->position().y()}; }

  // The same picture for the same pixels while the list is shown: the cell's scaled copy of it
  // is then found in the pixmap cache instead of being scaled again on every frame. Holding the
  // pixels keeps their address from being reused by another picture meanwhile.
  QImage wrapped(const RGBAImage& image) { return wrapping(image).image; }

  // The picture's entry, made the first time it is asked for.
  struct Wrapped;
  Wrapped& wrapping(const RGBAImage& image) {
    const WrapKey key{image.bits(), image.pixelWidth(), image.pixelHeight(), image.bytesPerRow()};
    auto found = wrapped_.find(key);
    if (found == wrapped_.end())
      found = wrapped_.emplace(key, Wrapped{image.sharedBits(), qt::toQImage(image)}).first;
    return found->second;
  }

  // Whether every pixel of the picture is opaque; looked at once while the list holds it.
  bool isOpaque(const RGBAImage& image) {
    Wrapped& entry = wrapping(image);
    if (!entry.opaque) {
      bool opaque = true;
      for (int y = 0; opaque && y < image.pixelHeight(); ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.pixelWidth(); ++x) opaque &= row[x * RGBAImage::kBytesPerPixel + 3] == 255;
      }
      entry.opaque = opaque;
    }
    return *entry.opaque;
  }

  void followHover(Point p) {
    const auto under = HUDBarLayout::cellAt(frames_, p);
    const auto hovered = model_.hoverIndex();
    if (under == hovered) return;
    if (hovered) model_.hoverLeft(*hovered);
    if (under) model_.setHoverIndex(under);
  }

  bool holds(int index, const std::string& itemID) const {
    const auto& items = model_.items();
    return index >= 0 && index < static_cast<int>(items.size()) &&
           items[static_cast<std::size_t>(index)].id == itemID;
  }

  bool closeControlAt(int index, Point p) {
    auto frame = frames_.find(index);
    auto drawn = cell(index);
    return frame != frames_.end() && drawn &&
           drawn->closeControlContains({p.x - frame->second.x, p.y - frame->second.y});
  }

  void paintGhost(QPainter& painter, bool reduceTransparency) {
    const auto drag = model_.dragIndex();
    const auto location = model_.dragLocation();
    if (!drag || !location || *drag < 0 || *drag >= static_cast<int>(model_.items().size())) return;
    HUDDragGhost ghost;
    ghost.item = model_.items()[static_cast<std::size_t>(*drag)];
    ghost.accepted = model_.dropIndex().has_value();
    ghost.appIcon = icons_.icon(ghost.item.bundleID, std::nullopt);
    ghost.paint(painter, *location, reduceTransparency);
  }

  HUDModel& model_;
  platform::MainLoop& loop_;
  const platform::AccessibilityDisplay& display_;
  const BadgeStore& badges_;
  const ThumbnailStore& thumbnails_;
  AppIconImages icons_;
  HUDSiteIcons siteIcons_;
  CellFrames frames_;
  std::optional<Press> press_;
  using WrapKey = std::tuple<const void*, int, int, std::size_t>;
  struct Wrapped {
    std::shared_ptr<const std::uint8_t> bits;
    QImage image;
    std::optional<bool> opaque;  // every pixel is, once looked at
  };
  std::map<WrapKey, Wrapped> wrapped_;
  std::optional<int> shownSelection_;  // the highlighted cells as last painted
  std::optional<int> shownHover_;
  std::optional<int> shownLive_;  // the cell of the live preview as last told
  bool scrolls_ = false;          // a row is wider than the bar, so a selection step may move every cell
  std::optional<std::string> dragSource_;
  std::map<std::string, Fade> fades_;
  platform::Timer fadeTimer_;
  // A bar of this many cells and more draws them into a picture of its own, the sheet, kept while
  // the cells stay where they are: a frame draws again only the cells that changed and copies the
  // rest. A HUD of a large desktop shows over a thousand cells, and drawing each on every chord
  // was most of the chord, so the sheet is kept while the HUD is hidden too (the bar's size in
  // pixels, once); a HUD of a few cells draws them directly and holds no such picture.
  static constexpr std::size_t kSheetFromCells = 100;
  // Beyond this many parts to clear, the whole sheet is drawn again.
  static constexpr std::size_t kStalePartsForWhole = 256;
  static constexpr std::size_t kMostToldCells = 64;
  struct Sheet {
    // The cells at the device's pixels, the bar's origin `fraction` into its first pixel.
    qt::RecycledImage picture;
    double scale = 0;
    QPointF fraction;
    bool reduceTransparency = false;
    struct Drawn {
      std::size_t print = 0;  // the cell's fingerprint
      QRect bounds;           // where it drew
    };
    std::unordered_map<int, Drawn> drawn;  // each cell it holds
    // When the cells were last looked at (the bar's and the thumbnail store's count of changes
    // then) and the part of the bar looked at: the sheet held them all as they were.
    struct Looked {
      std::uint64_t cells = 0;
      std::uint64_t store = 0;
      QRect at;
    } looked;
  } sheet_;
  std::uint64_t cellsVersion_ = 0;  // grows with each change a cell may be drawn from
  std::vector<int> changedCells_;   // cells changed alone since the sheet last looked
};

struct HUDView::Subscriptions {
  Subscription model;
  Subscription badges;
};

// The pictures the cells compose at the screen's pixels stay in the pixmap cache from one chord
// to the next, so a chord's first frame copies what the last one composed. The cache is bounded
// in bytes and lets the least recently used go first when full; left unused it trims itself a
// quarter a minute. A large HUD at 2x needs some 20 MB: the default limit would evict and
// recompose on every frame.
constexpr int kPictureCacheKB = 32 * 1024;

HUDView::HUDView(HUDModel& model, platform::MainLoop& loop, const platform::AccessibilityDisplay& display,
                 BadgeStore& badges, const ThumbnailStore& thumbnails, FaviconStore& favicons,
                 QWidget* parent)
    : QWidget(parent), model_(model), subscriptions_(std::make_unique<Subscriptions>()) {
  if (QPixmapCache::cacheLimit() < kPictureCacheKB) QPixmapCache::setCacheLimit(kPictureCacheKB);
  setAttribute(Qt::WA_TranslucentBackground);
  bar_ = new Bar(model_, loop, display, badges, thumbnails, favicons);
  const HUDGlassSurface glass{HUDMetrics{model_.fittedIconSize(), false}.cornerRadius(), model_.glassStyle()};
  surface_ = glass.wrap(bar_, loop, display, this);
  subscriptions_->model = model_.observe([this](HUDModel::Property property) {
    if (property == HUDModel::Property::fittedIconSize || property == HUDModel::Property::glassStyle)
      restyle();
    bar_->modelChanged(property);
  });
  subscriptions_->badges = badges.observe([this] { bar_->redrawCells(); });
  bar_->modelChanged(HUDModel::Property::items);
}

HUDView::~HUDView() {
  if (backdrop_) {
    backdrop_->setCover(nullptr, {});
    backdrop_->setCovered(nullptr);
  }
}

void HUDView::setAppIconProvider(AppIconProvider provider) {
  bar_->icons().setProvider(std::move(provider));
  bar_->redrawCells();
}

QWidget* HUDView::bar() const {
  return bar_;
}

const CellFrames& HUDView::cellFrames() const {
  return bar_->frames();
}

void HUDView::preparePictures(double scale) {
  bar_->prepareSheet(scale);
}

void HUDView::releasePictures() {
  if (!isVisible()) bar_->releaseSheet();
}

std::optional<HUDCell> HUDView::cell(int index) const {
  return bar_->cell(index);
}

void HUDView::resizeEvent(QResizeEvent* event) {
  surface_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void HUDView::restyle() {
  const HUDGlassSurface glass{HUDMetrics{model_.fittedIconSize(), false}.cornerRadius(), model_.glassStyle()};
  HUDGlassSurface::restyle(surface_, glass);
  joinUnderlay(glass);
}

void HUDView::joinBackdrop(FrostBackdropView* backdrop) {
  backdrop_ = backdrop;
  if (backdrop_)
    backdrop_->setCovered([this] {
      const QPoint offset = bar_->mapTo(window(), QPoint()) - backdrop_->mapTo(window(), QPoint());
      return bar_->opaqueRegion().translated(offset);
    });
  joinUnderlay({HUDMetrics{model_.fittedIconSize(), false}.cornerRadius(), model_.glassStyle()});
}

// Painted into the layer or over it, the veil comes out the same: drawing over is associative.
// The liquid glass's slabs move between the frost and the veil, so there it stays a layer of the
// surface.
void HUDView::joinUnderlay(const HUDGlassSurface& glass) {
  const bool joined = backdrop_ && glass.style != GlassStyle::liquidGlass;
  HUDGlassSurface::setUnderlayBeneath(surface_, joined);
  if (!backdrop_) return;
  if (!joined) return backdrop_->setCover(nullptr, {});
  backdrop_->setCover(
      [glass](QPainter& p, const QRectF& rect, const QRegion& area, bool reduceTransparency) {
        glass.paintUnderlayIn(p, rect, area, reduceTransparency);
      },
      std::to_string(static_cast<int>(glass.style)) + "/" + std::to_string(glass.cornerRadius),
      [glass](const QRectF& rect) -> std::optional<FrostBackdropView::PlainCover> {
        const std::optional<QColor> colour = glass.plainColour();
        if (!colour) return std::nullopt;
        return FrostBackdropView::PlainCover{glass.clearOfEdge(rect), *colour};
      });
}

}  // namespace velvix
