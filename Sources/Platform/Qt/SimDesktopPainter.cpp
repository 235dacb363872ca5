#include "Platform/Qt/SimDesktopPainter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStringList>

#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/RowSlices.hpp"
#include "Platform/Qt/SimWindowPainter.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDesktopScene.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"

namespace velvix::qt {

namespace {

// The pixels whose centres lie inside a rectangle.
QRect pixelsCentredIn(const QRectF& r) {
  const int left = static_cast<int>(std::ceil(r.left() - 0.5)),
            top = static_cast<int>(std::ceil(r.top() - 0.5));
  const int right = static_cast<int>(std::ceil(r.right() - 0.5)),
            bottom = static_cast<int>(std::ceil(r.bottom() - 0.5));
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

// The pixels a window fills, judged by their centres: its frame less the rounding of its corners,
// which is followed in one step, at the point halfway round each corner. A window exactly behind
// another of the same frame (maximised windows, a stack of new windows in one place) then shows
// nothing at all: what shows of it is only its softened edge, blended beneath the one in front.
QRegion solidPixels(const QRectF& frame, double radius) {
  const double halfway = radius * (1 - std::sqrt(0.5));
  QRegion solid(pixelsCentredIn(frame.adjusted(radius, 0, -radius, 0)));
  solid += pixelsCentredIn(frame.adjusted(0, radius, 0, -radius));
  solid += pixelsCentredIn(frame.adjusted(halfway, halfway, -halfway, -halfway));
  return solid;
}

// The pixels lying wholly inside a rectangle.
QRect pixelsWhollyIn(const QRectF& r) {
  const int left = static_cast<int>(std::ceil(r.left())), top = static_cast<int>(std::ceil(r.top()));
  const int right = static_cast<int>(std::floor(r.right())),
            bottom = static_cast<int>(std::floor(r.bottom()));
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

// The pixels a window fills whatever lay beneath them: those wholly inside its frame less the
// rounding of its corners (the inset halfway round each corner touches the rounding only there),
// a pixel in from its edge, which the painter may blend where the edge falls between pixels.
QRegion opaquePixels(QRectF frame, double radius) {
  frame.adjust(1, 1, -1, -1);
  const double halfway = radius * (1 - std::sqrt(0.5));
  QRegion opaque(pixelsWhollyIn(frame.adjusted(radius, 0, -radius, 0)));
  opaque += pixelsWhollyIn(frame.adjusted(0, radius, 0, -radius));
  opaque += pixelsWhollyIn(frame.adjusted(halfway, halfway, -halfway, -halfway));
  return opaque;
}

// A partly covered window showing in more pieces than this is drawn once, within their bounds.
constexpr std::size_t kMostPartsDrawnApart = 6;

// A part of a window cut where its rounded corners end: the middle reaches no corner, and the
// rows of the corners are too few for the painter to hand their rounded fills and clips to other
// threads, as it does with anything taller (at a cost far above a sliver's own).
std::vector<QRect> apartFromCorners(const QRect& part, const QRectF& frame, double radius) {
  const int upper = static_cast<int>(std::ceil(frame.top() + radius));
  const int lower = static_cast<int>(std::floor(frame.bottom() - radius));
  std::vector<QRect> pieces;
  const auto add = [&](int top, int bottom) {  // rows top...bottom - 1
    top = std::max(top, part.top());
    bottom = std::min(bottom, part.bottom() + 1);
    if (bottom > top) pieces.emplace_back(part.left(), top, part.width(), bottom - top);
  };
  if (lower <= upper) {
    add(part.top(), part.bottom() + 1);
    return pieces;
  }
  add(part.top(), upper);
  add(upper, lower);
  add(lower, part.bottom() + 1);
  return pieces;
}

// What shows of each window. A window whose filled pixels are all behind the windows in front of
// it is not drawn at all, and one partly behind them only where it shows (its softened edge
// included): on a desktop of thousands of windows nearly all of them are hidden or show a sliver.
// The front window is drawn whole, as its marking reaches past its frame. `frames` are back to
// front; what lies apart from `areas` (the parts of the screen drawn) is not seen.
struct SeenPart {
  bool hidden = false;
  std::optional<QRegion> only;  // drawn only there, when it is partly covered
};
// A set of frames in one table, probed in place: a desktop of ten thousand windows puts each
// frame in at every paint, and a set with a node for each cost more than the paint's regions.
class FrameSet {
 public:
  explicit FrameSet(std::size_t count) : slots_(std::bit_ceil(2 * count + 16)), used_(slots_.size()) {}

  bool contains(const QRectF& frame) const { return used_[slotOf(frame)]; }
  // (Not in yet.)
  void insert(const QRectF& frame) {
    const std::size_t at = slotOf(frame);
    used_[at] = 1;
    slots_[at] = frame;
  }

 private:
  // Where the frame is, or else the free slot it would take.
  std::size_t slotOf(const QRectF& frame) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash(frame) & mask;
    while (used_[at] && !same(slots_[at], frame)) at = (at + 1) & mask;
    return at;
  }
  // Frames equal to the bit, as the hash takes them (a negative zero a zero): windows stacked in
  // one place have frames made alike. QRectF's own comparison allows for rounding at the cost of
  // several multiplications a side, and nearly every window of a large desktop meets an equal
  // frame here.
  static bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
  }
  static std::size_t hash(const QRectF& r) {
    // Adding zero makes a negative zero a zero: the two are equal frames. The bits are mixed
    // throughout, as whole numbers leave the low bits of a double's mantissa all zero.
    std::uint64_t h = 0;
    for (double v : {r.x(), r.y(), r.width(), r.height()}) {
      h ^= std::bit_cast<std::uint64_t>(v + 0.0);
      h ^= h >> 33;
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 33;
    }
    return static_cast<std::size_t>(h);
  }

  std::vector<QRectF> slots_;
  std::vector<char> used_;
};

// `opaque` gathers pixels that the windows drawn fill whatever lay beneath them: the wallpaper
// is not drawn there. A window that does not `exist` (the desktop no longer has it) is not drawn,
// and so hides nothing; asked only of a window not hidden by its frame alone.
std::vector<SeenPart> seenParts(const std::vector<QRectF>& frames, const std::vector<bool>& marked,
                                const std::function<bool(std::size_t)>& exists, double radius,
                                const QRegion& areas, QRegion& opaque) {
  const QRect screen = areas.boundingRect();
  std::vector<SeenPart> seen(frames.size());
  QRegion covered;
  // The frames of the windows in front so far: one behind a window of the same frame is hidden
  // without working out regions, which on a desktop of stacked windows is nearly every window.
  // A frame off the screen may go in too: one of the same frame is as far off.
  FrameSet inFront(frames.size());
  for (std::size_t i = frames.size(); i-- > 0;) {
    const QRectF& frame = frames[i];
    if ((!marked[i] && inFront.contains(frame)) || !exists(i)) {
      seen[i].hidden = true;
      continue;
    }
    if (!marked[i]) inFront.insert(frame);
    // Nor is a window apart from the areas drawn: a chord's commit changes a few parts of the
    // screen, and on a desktop of ten thousand windows those parts' bounds hold thousands.
    const QRect onScreen = frame.toAlignedRect() & screen;
    if (onScreen.isEmpty() || (areas.rectCount() > 1 && !areas.intersects(onScreen))) {
      seen[i].hidden = true;
      continue;
    }
    const QRegion solid = solidPixels(frame, radius) & screen;
    if (!marked[i]) {
      seen[i].hidden = (solid.isEmpty() ? QRegion(onScreen) : solid).subtracted(covered).isEmpty();
      if (seen[i].hidden) continue;
      const QRegion shows = QRegion(onScreen).subtracted(covered);
      if (shows != QRegion(onScreen)) seen[i].only = shows;
    }
    covered += solid;
    // A window drawn whole (a partly covered one is drawn in pieces, whose edges the painter may
    // blend) fills its opaque pixels.
    if (!seen[i].only) opaque += opaquePixels(frame, radius) & screen;
  }
  return seen;
}

// The key frame: a ring `width` wide just inside `frame`, rounded as the window is. Drawn as its
// four sides, filled, and its four corners, stroked, each only where `drawn` reaches: a stroke of
// the whole outline ran over every line of the window for each part of it drawn, as much as all
// else the window draws. The sides end on whole units, where the corners' strokes end flat, so
// that no pixel is softened twice where they meet.
void paintKeyFrame(QPainter& p, const QRectF& frame, double radius, double width, const QRectF& drawn,
                   const QColor& colour) {
  const double half = width / 2;
  const QRectF line = frame.adjusted(half, half, -half, -half);  // where the pen goes
  const double inner = std::max(0.0, radius - half);
  const double left = std::ceil(line.left() + inner), right = std::floor(line.right() - inner);
  const double top = std::ceil(line.top() + inner), bottom = std::floor(line.bottom() - inner);
  QPen pen(colour, width);
  const auto reaches = [&](const QRectF& part) { return part.adjusted(-1, -1, 1, 1).intersects(drawn); };
  if (left >= right || top >= bottom) {  // too small to have sides
    QPainterPath whole;
    whole.addRoundedRect(line, inner, inner);
    if (reaches(frame)) p.strokePath(whole, pen);
    return;
  }
  for (const QRectF& side : {QRectF(QPointF(left, frame.top()), QPointF(right, frame.top() + width)),
                             QRectF(QPointF(left, frame.bottom() - width), QPointF(right, frame.bottom())),
                             QRectF(QPointF(frame.left(), top), QPointF(frame.left() + width, bottom)),
                             QRectF(QPointF(frame.right() - width, top), QPointF(frame.right(), bottom))})
    if (reaches(side)) p.fillRect(side, colour);
  pen.setCapStyle(Qt::FlatCap);
  const QSizeF arc(2 * inner, 2 * inner);
  struct Corner {
    QPointF from, to;  // where it meets its sides
    QRectF arc;
    double start;
    QRectF box;
  };
  const Corner corners[] = {{{line.left(), top},
                             {left, line.top()},
                             QRectF(line.topLeft(), arc),
                             180,
                             QRectF(QPointF(frame.left(), frame.top()), QPointF(left, top))},
                            {{right, line.top()},
                             {line.right(), top},
                             QRectF(QPointF(line.right() - 2 * inner, line.top()), arc),
                             90,
                             QRectF(QPointF(right, frame.top()), QPointF(frame.right(), top))},
                            {{line.right(), bottom},
                             {right, line.bottom()},
                             QRectF(QPointF(line.right() - 2 * inner, line.bottom() - 2 * inner), arc),
                             0,
                             QRectF(QPointF(right, bottom), QPointF(frame.right(), frame.bottom()))},
                            {{left, line.bottom()},
                             {line.left(), bottom},
                             QRectF(QPointF(line.left(), line.bottom() - 2 * inner), arc),
                             270,
                             QRectF(QPointF(frame.left(), bottom), QPointF(left, frame.bottom()))}};
  for (const Corner& corner : corners) {
    if (!reaches(corner.box)) continue;
    QPainterPath path(corner.from);
    path.arcTo(corner.arc, corner.start, -90);
    path.lineTo(corner.to);
    p.strokePath(path, pen);
  }
}

// The wallpaper's gradient over `wall`, the part drawn of the screen at `screen`.
void fillWallpaper(QPainter& p, const QRectF& screen, const QRectF& wall) {
  QLinearGradient wallpaper(screen.topLeft(), screen.bottomRight());
  wallpaper.setColorAt(0, QColor(44, 72, 120));
  wallpaper.setColorAt(1, QColor(96, 56, 110));
  paintInRowSlices(p, wall, [&] { p.fillRect(wall, wallpaper); });
}

// The screen while the session is away: dark while the machine sleeps, the lock screen while it is
// locked (the wallpaper dimmed, a padlock, and how to come back); the menu-bar strip stays, empty,
// for the simulated system's own menu.
void paintAway(QPainter& p, const sim::SimDesktopScene& scene,
               const std::function<QRectF(const Rect&)>& rectIn, double s) {
  const QRectF screen = rectIn(scene.screen);
  const bool asleep = scene.session == sim::SimDesktopScene::Session::asleep;
  p.fillRect(screen, asleep ? QColor(0, 0, 0) : QColor(0, 0, 0, 110));
  const QRectF menuBar = rectIn(scene.menuBar);
  p.fillRect(menuBar, QColor(236, 236, 240, 230));
  QFont font = p.font();
  if (!asleep) {
    // A padlock above the words.
    const double size = 44 * s;
    const QRectF body(screen.center().x() - size / 2, screen.center().y() - size * 1.1, size, size * 0.75);
    p.setPen(QPen(QColor(255, 255, 255, 230), 6 * s));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(body.left() + size * 0.18, body.top() - size * 0.5, size * 0.64, size), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(body, 6 * s, 6 * s);
    font.setPixelSize(std::max(9, static_cast<int>(28 * s)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(screen.left(), screen.center().y(), screen.width(), 40 * s), Qt::AlignCenter, "Locked");
  }
  font.setBold(false);
  font.setPixelSize(std::max(9, static_cast<int>(14 * s)));
  p.setFont(font);
  p.setPen(asleep ? QColor(90, 90, 96) : QColor(235, 235, 240));
  p.drawText(QRectF(screen.left(), screen.center().y() + 44 * s, screen.width(), 24 * s), Qt::AlignCenter,
             asleep ? "Asleep \u2014 choose Wake in the Simulated System menu"
                    : "Choose Unlock Screen in the Simulated System menu");
}

// The screen within `area` (painter units), clipped to it by the caller; `seen` tells what shows
// of each window. A `drawnWallpaper` (SimDesktopPainter::wallpaper) is copied in place of the
// wallpaper's gradient.
void paintArea(QPainter& p, sim::SimDesktop& desktop, const sim::SimDesktopScene& scene,
               const std::function<QRectF(const Rect&)>& rectIn, const std::vector<SeenPart>& seen,
               const std::vector<std::size_t>& shown, double s, const std::vector<std::int64_t>& composed,
               const QRect& area, const QRegion& opaque, const QImage* drawnWallpaper,
               const QRectF& tilesReach) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF screen = rectIn(scene.screen);
  // The wallpaper only where no window drawn over it fills every pixel: under a window raised by
  // a chord's commit it would be drawn, pixel by pixel of a gradient, only to be covered.
  for (const QRect& bare : QRegion(area).subtracted(opaque)) {
    const QRectF wall = screen & QRectF(bare);
    if (wall.isEmpty()) continue;
    if (drawnWallpaper)
      paintInRowSlices(p, wall, [&] { p.drawImage(QPointF(0, 0), *drawnWallpaper); });
    else
      fillWallpaper(p, screen, wall);
  }

  QFont font = p.font();
  font.setPixelSize(std::max(9, static_cast<int>(13 * s)));
  p.setFont(font);
  if (scene.session != sim::SimDesktopScene::Session::inFront) {
    paintAway(p, scene, rectIn, s);
    p.restore();
    return;
  }
  for (const std::size_t i : shown) {
    const auto& w = scene.windows[i];
    const QRectF frame = rectIn(w.frame);
    if (!frame.toAlignedRect().intersects(area)) continue;
    const sim::SimWindow* window = std::as_const(desktop).window(w.number);
    if (!window) continue;
    const double radius = SimWindowPainter::kCornerRadius * s;
    const auto paintWindow = [&] {
      if (std::find(composed.begin(), composed.end(), w.number) != composed.end()) {
        // The panel fills the content area; the title bar above it is the screen's to draw.
        p.save();
        QPainterPath shape;
        shape.addRoundedRect(frame, radius, radius);
        p.setClipPath(shape, Qt::IntersectClip);
        p.fillRect(frame, QColor(30, 30, 32));  // the dark appearance's window colour
        SimWindowPainter::paintTitleBar(
            p, QRectF(frame.topLeft(), QSizeF(frame.width(), SimWindowPainter::kTitleBarHeight * s)), s,
            window->title.value_or(""), true);
        p.restore();
      } else {
        SimWindowPainter::paint(p, desktop, *window, frame, s);
      }
      if (!w.ofFrontApp) {  // windows of the other applications sit a little dimmer
        const QRectF shown = p.hasClipping() ? p.clipBoundingRect() : frame;
        const QColor dim(0, 0, 0, 30);
        if (const auto part = SimWindowPainter::straightPart(frame, radius, shown))
          SimWindowPainter::fillInBands(p, *part, dim);
        else
          p.fillPath(SimWindowPainter::shapeWithin(frame, radius, shown), dim);
      }
      if (w.isFrontWindow) {
        // The key frame lies inside the window's frame, so it goes wherever the window's own
        // place is drawn again (the window closed, moved or hidden).
        constexpr double ring = 3;
        // A change of the marking is drawn again only this far in from the frame.
        static_assert(SimWindowPainter::kCornerRadius + ring + 1 <= sim::SimDesktopScene::kMarkingReach);
        paintKeyFrame(p, frame, radius, ring, p.hasClipping() ? p.clipBoundingRect() : frame,
                      QColor(255, 200, 40));
      }
    };
    if (!seen[i].only) {
      p.save();
      paintWindow();
      p.restore();
      continue;
    }
    // A partly covered window is drawn once for each rectangle of what shows, clipped to it: a
    // rectangular clip costs little where a clip of many rectangles costs a pass over every line
    // of the screen. Past a few rectangles it is drawn once within their bounds; what that draws
    // beyond them the windows in front cover again, as they are drawn after it.
    const QRegion only = *seen[i].only & area;
    std::vector<QRect> parts(only.begin(), only.end());
    if (parts.size() > kMostPartsDrawnApart) parts = {only.boundingRect()};
    for (const QRect& part : parts)
      for (const QRect& piece : apartFromCorners(part, frame, radius)) {
        p.save();
        p.setClipRect(piece, Qt::IntersectClip);
        paintWindow();
        p.restore();
      }
  }

  // The menu-bar strip with the frontmost application.
  if (const QRectF menuBar = rectIn(scene.menuBar); menuBar.intersects(area)) {
    p.fillRect(menuBar, QColor(236, 236, 240, 230));
    p.setPen(QColor(20, 20, 24));
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(menuBar.adjusted(12 * s, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(scene.menuBarTitle));
    p.setFont(font);
  }

  // The Dock strip: icons with badges, the separator, folders, the trash and the minimized windows' tiles.
  const QRectF dock = rectIn(scene.dockStrip);
  if (dock.intersects(area)) p.fillRect(dock, QColor(255, 255, 255, 60));
  // A part of the screen apart from every tile is not compared with each of them: a Dock holding
  // a thousand minimized windows' tiles was looked through for every part a commit draws.
  const bool nearTiles = tilesReach.intersects(area);
  for (const auto& tile : nearTiles ? scene.dock : std::span<const sim::SimDesktopScene::Tile>()) {
    const QRectF frame = rectIn(tile.frame);
    // A Dock too full for the screen draws its tiles smaller: their parts shrink with them.
    const double k = s * tile.frame.height / sim::SimDock::kTileSize;
    if (!frame.adjusted(0, 0, 2 * k, 6 * k).intersects(area)) continue;  // badge and running mark reach out
    if (tile.kind == sim::SimDockItem::Kind::separator) {
      p.setPen(QPen(QColor(255, 255, 255, 150), std::max(1.0, k)));
      p.drawLine(QPointF(frame.center().x(), frame.top() + 6 * k),
                 QPointF(frame.center().x(), frame.bottom() - 6 * k));
      continue;
    }
    if (tile.minimized) {
      p.setBrush(QColor(250, 250, 252));
      p.setPen(QColor(120, 120, 130));
      const QRectF page = frame.adjusted(4 * k, 10 * k, -4 * k, -10 * k);
      p.drawRoundedRect(page, 3, 3);
      // The title on the page's lines, broken between words, in a type small enough for the
      // page to hold it, and what does not fit ending with an ellipsis: never cut inside a word.
      if (page.height() < 12) continue;  // too small a page for any title
      QFont small = font;
      small.setPixelSize(std::max(6, static_cast<int>(9 * k)));
      const QRectF text = page.adjusted(1 * k, 1 * k, -1 * k, -1 * k);
      const QString title = QString::fromStdString(tile.title);
      const int flags = Qt::AlignCenter | Qt::TextWordWrap;
      auto fits = [&] {
        const QRectF needed = QFontMetricsF(small).boundingRect(text, flags, title);
        return text.contains(needed);
      };
      while (small.pixelSize() > 6 && !fits()) small.setPixelSize(small.pixelSize() - 1);
      p.setFont(small);
      p.setPen(QColor(40, 40, 46));
      p.drawText(text, flags,
                 fits() ? title : SimDesktopPainter::wordLines(QFontMetricsF(small), title, text));
      p.setFont(font);
      continue;
    }
    if (tile.pid || tile.bundle) {
      // An application's icon, whether it runs or not; a dot under it while it runs.
      p.drawImage(frame.adjusted(3 * k, 3 * k, -3 * k, -3 * k),
                  toQImage(tile.pid ? desktop.workspace().applicationIcon(*tile.pid)
                                    : desktop.workspace().iconForFile(*tile.bundle)));
      if (tile.pid) {
        p.setBrush(QColor(30, 30, 34));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(frame.center().x(), frame.bottom() + 3 * k), 2 * k, 2 * k);  // running
      }
    } else {
      // Folders, the trash and icons of no bundle: a plain tile with a short name.
      p.setBrush(tile.kind == sim::SimDockItem::Kind::folder  ? QColor(110, 160, 220)
                 : tile.kind == sim::SimDockItem::Kind::trash ? QColor(200, 200, 210)
                                                              : QColor(160, 160, 170));
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(frame.adjusted(3 * k, 3 * k, -3 * k, -3 * k), 10 * k, 10 * k);
      if (frame.height() >= 20) {  // a name only where it can be read
        p.setPen(QColor(30, 30, 34));
        QFont small = font;
        small.setPixelSize(std::max(7, static_cast<int>(10 * k)));
        p.setFont(small);
        const QRectF label = frame.adjusted(4 * k, 0, -4 * k, 0);
        p.drawText(label, Qt::AlignCenter,
                   QFontMetricsF(small).elidedText(QString::fromStdString(tile.title), Qt::ElideRight,
                                                   label.width()));
        p.setFont(font);
      }
    }
    if (tile.badge) {
      const QRectF capsule(frame.right() - 20 * k, frame.top(), 22 * k, 18 * k);
      p.setBrush(QColor(230, 40, 40));
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(capsule, 9 * k, 9 * k);
      if (k >= s * 0.5) {
        QFont label = font;
        label.setPixelSize(std::max(6, static_cast<int>(13 * k)));
        p.setFont(label);
        p.setPen(Qt::white);
        p.drawText(capsule, Qt::AlignCenter, QString::fromStdString(*tile.badge));
        p.setFont(font);
      }
    }
  }
  // The icon under the pointer is named above it, as the Dock does.
  for (const auto& tile : scene.dock) {
    if (!tile.pointed) continue;
    const QString name = QString::fromStdString(tile.title);
    const QFontMetricsF metrics(font);
    const QRectF frame = rectIn(tile.frame);
    const double width = metrics.horizontalAdvance(name) + 20 * s;
    const double height = metrics.height() + 8 * s;
    QRectF label(frame.center().x() - width / 2, frame.top() - height - 8 * s, width, height);
    label.moveLeft(std::clamp(label.left(), screen.left() + 4 * s, screen.right() - 4 * s - width));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 46, 220));
    p.drawRoundedRect(label, height / 2, height / 2);
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, name);
    break;
  }
  p.restore();
}

}  // namespace

QImage SimDesktopPainter::wallpaper(const sim::SimDesktopScene& scene, double s, QImage::Format format) {
  const QRectF screen(0, 0, scene.screen.width * s, scene.screen.height * s);
  QImage image(static_cast<int>(std::ceil(screen.width())), static_cast<int>(std::ceil(screen.height())),
               format);
  if (image.isNull()) return image;
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  fillWallpaper(p, screen, screen & QRectF(screen.toAlignedRect()));
  return image;
}

QRegion SimDesktopPainter::pixelsReaching(const std::vector<Rect>& areas, const sim::SimDesktopScene& scene,
                                          double scale, const QRect& pixels) {
  QRegion reached;
  for (const Rect& area : areas)
    reached += QRectF((area.x - scene.screen.x) * scale, (area.y - scene.screen.y) * scale,
                      area.width * scale, area.height * scale)
                   .toAlignedRect()
                   .adjusted(-1, -1, 1, 1);
  return reached & pixels;
}

void SimDesktopPainter::paint(QPainter& p, sim::SimDesktop& desktop, const sim::SimDesktopScene& scene,
                              QPointF origin, double s, const std::vector<std::int64_t>& composed,
                              const QRegion& within, const QImage* wallpaper) {
  auto rectIn = [&](const Rect& r) {
    return QRectF(origin + QPointF((r.x - scene.screen.x) * s, (r.y - scene.screen.y) * s),
                  QSizeF(r.width * s, r.height * s));
  };
  const QRect screen = rectIn(scene.screen).toAlignedRect();
  const QRegion areas = within.isEmpty() ? QRegion(screen) : within & screen;
  std::vector<QRectF> frames;
  std::vector<bool> marked;
  frames.reserve(scene.windows.size());
  marked.reserve(scene.windows.size());
  for (const auto& w : scene.windows) {
    frames.push_back(rectIn(w.frame));
    marked.push_back(w.isFrontWindow);
  }
  // Whether the desktop still has a window is asked only of one that no window of the same frame
  // hides: of ten thousand windows, those of a few hundred frames.
  const auto exists = [&](std::size_t i) { return std::as_const(desktop).window(scene.windows[i].number); };
  QRegion opaque;
  const std::vector<SeenPart> seen =
      seenParts(frames, marked, exists, SimWindowPainter::kCornerRadius * s, areas, opaque);
  // Where the Dock's tiles draw, their badges and running marks reaching out.
  QRectF tilesReach;
  for (const auto& tile : scene.dock) {
    const double k = s * tile.frame.height / sim::SimDock::kTileSize;
    tilesReach |= rectIn(tile.frame).adjusted(0, 0, 2 * k, 6 * k);
  }
  // The windows that show, back to front, looked at for each area.
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i].hidden) shown.push_back(i);
  for (const QRect& area : areas) {
    p.save();
    if (!within.isEmpty()) p.setClipRect(area, Qt::IntersectClip);
    paintArea(p, desktop, scene, rectIn, seen, shown, s, composed, area, opaque,
              origin == QPointF(0, 0) ? wallpaper : nullptr, tilesReach);
    p.restore();
  }
}

QString SimDesktopPainter::wordLines(const QFontMetricsF& metrics, const QString& text, const QRectF& box) {
  const int lines = std::max(1, static_cast<int>(box.height() / metrics.lineSpacing()));
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  QStringList shown;
  QString line;
  int word = 0;
  for (; word < words.size(); ++word) {
    const QString longer = line.isEmpty() ? words[word] : line + ' ' + words[word];
    if (metrics.horizontalAdvance(longer) <= box.width() || line.isEmpty()) {
      line = longer;
      continue;
    }
    shown << line;
    line = words[word];
    if (shown.size() == lines) break;
  }
  if (shown.size() < lines) {
    shown << line;
    line.clear();
    word = static_cast<int>(words.size());
  }
  // What is left over, or a word wider than a line, ends the last line with an ellipsis.
  const bool more = word < words.size() || !line.isEmpty();
  QString& last = shown.back();
  if (more || metrics.horizontalAdvance(last) > box.width())
    last = metrics.elidedText(more ? last + QChar(0x2026) : last, Qt::ElideRight, box.width());
  for (QString& other : shown)
    if (&other != &last && metrics.horizontalAdvance(other) > box.width())
      other = metrics.elidedText(other, Qt::ElideRight, box.width());
  return shown.join('\n');
}

}  // namespace velvix::qt
