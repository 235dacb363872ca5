#include "UI/Glass/FrostBackdropView.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QHideEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "Platform/AccessibilityDisplay.hpp"
#include "Platform/Qt/RowSlices.hpp"
#include "UI/Glass/BackdropBlur.hpp"
#include "UI/Glass/FrostBackdrop.hpp"

namespace velvix {

namespace {
constexpr float kDarkAppearanceDim = 0.45f;

// The pixels' identity: their size, format and every row's bytes (not the padding after them).
std::size_t fingerprintOf(const QImage& image) {
  std::size_t seed = qHashMulti(0, image.width(), image.height(), static_cast<int>(image.format()));
  const auto rowBytes = static_cast<std::size_t>((image.width() * image.depth() + 7) / 8);
  for (int y = 0; y < image.height(); ++y) seed = qHashBits(image.constScanLine(y), rowBytes, seed);
  return seed;
}

// The columns [first, last] of a line `to` pixels long that sample any of the columns [from, till]
// of a line `length` pixels long stretched over it (bilinear, pixel centres on pixel centres), a
// column more each side.
std::pair<int, int> stretchedSpan(int from, int till, int length, int to) {
  const double ratio = static_cast<double>(to) / length;
  const int first = static_cast<int>(std::floor((from - 0.5) * ratio - 0.5)) - 1;
  const int last = static_cast<int>(std::ceil((till + 1.5) * ratio - 0.5)) + 1;
  return {std::max(0, first), std::min(to - 1, last)};
}
}  // namespace

void FrostBackdropView::Fade::setFrame(double width, double height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  ++owner_.maskGeneration_;
  owner_.changed();
}

const std::optional<RGBAImage>& FrostBackdropView::Fade::contents() const {
  if (contentsStale_) {
    // Made before the earlier one is let go, so a rebuilt image is never mistaken for the old.
    contents_ = coverage_.isNull() ? std::nullopt : FrostBackdrop::whiteOf(coverage_);
    contentsStale_ = false;
  }
  return contents_;
}

void FrostBackdropView::Fade::setCoverage(QImage coverage) {
  coverage_ = coverage.isNull() || coverage.format() == QImage::Format_Alpha8
                  ? std::move(coverage)
                  : coverage.convertToFormat(QImage::Format_Alpha8);
  contentsStale_ = true;
  ++owner_.maskGeneration_;
  owner_.changed();
}

FrostBackdropView::FrostBackdropView(const platform::AccessibilityDisplay& accessibility, QWidget* parent)
    : QWidget(parent), accessibility_(accessibility) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(false);
}

void FrostBackdropView::setCornerRadius(double radius) {
  if (radius != cornerRadius_) ++maskGeneration_;
  cornerRadius_ = radius;
  update();
}

// The panel is shown again and again over the same desktop with the same tuning: only a change
// makes the frost layer again.
void FrostBackdropView::setTuning(FrostedMaterial::Tuning tuning) {
  if (tuning == material_.tuning()) return;
  material_.setTuning(tuning);
  changed();
}

void FrostBackdropView::setBackdrop(QImage beneath) {
  const bool same = hiddenBackdrop_ ? !beneath.isNull() && fingerprintOf(beneath) == *hiddenBackdrop_
                                    : beneath == backdrop_;
  // The same pixels keep the layer; the picture given now is kept all the same.
  backdrop_ = std::move(beneath);
  hiddenBackdrop_.reset();
  if (same) return;
  ++backdropGeneration_;
  update();
}

void FrostBackdropView::releaseLayer() {
  if (isVisible()) return;
  // The mask stays: a byte a pixel, and the next show at this size needs it again.
  layer_.release();
  frost_ = {};
  layerGeneration_ = 0;
  // A frost made ahead of a show that never came still holds the picture beneath.
  if (!backdrop_.isNull() && !hiddenBackdrop_) {
    hiddenBackdrop_ = fingerprintOf(backdrop_);
    backdrop_ = QImage();
  }
}

// The picture beneath may read the desktop's screen itself (no copy of its own while shown). Once
// hidden, the view lets go of it on the loop's next turn (not inside the key press that hid it)
// and keeps only its fingerprint: the desktop may draw a new screen meanwhile, and the old one
// would stay in memory for this part of it, while a copy of the part would be as large as the
// layer itself and of no use to a show over other pixels (after a chord that brought another
// window forward). A show over the same pixels still keeps the layer.
void FrostBackdropView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (backdrop_.isNull() || hiddenBackdrop_) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible() || hiddenBackdrop_ || backdrop_.isNull()) return;
        hiddenBackdrop_ = fingerprintOf(backdrop_);
        backdrop_ = QImage();
      },
      Qt::QueuedConnection);
}

void FrostBackdropView::setCover(Cover cover, std::string key, PlainPart plain) {
  if (!cover) key.clear();
  plainCover_ = cover ? std::move(plain) : nullptr;
  if (key == coverKey_ && static_cast<bool>(cover) == static_cast<bool>(cover_)) return;
  cover_ = std::move(cover);
  coverKey_ = std::move(key);
  changed();
}

void FrostBackdropView::changed() {
  ++generation_;
  update();
}

void FrostBackdropView::drawFadeOf(QPainter& painter, const QRectF& frame, const QImage& coverage) {
  drawFadeWithin(painter, frame, coverage, frame);
}

void FrostBackdropView::drawFadeWithin(QPainter& painter, const QRectF& frame, const QImage& coverage,
                                       const QRectF& area) {
  qt::paintInRowSlices(painter, area, [&] {
    painter.fillRect(frame, QColor::fromRgbF(1, 1, 1, Fade::kBaseOpacity));
    if (!coverage.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(frame, coverage);
    }
  });
}

namespace {

// The whole points whose pixels, drawn at `ratio` pixels a point, read only coverage from `first`
// to `last` (either way): a pixel reads the two coverage pixels either side of where its centre
// falls, and two pixels more on each side leave room for the painter's fixed-point steps. In whole
// points, so the bands around them fall on whole pixels.
std::pair<int, int> pointsReading(int first, int last, int ratio) {
  const double from = (first + 1.5) * ratio + 2, to = (last - 1.5) * ratio - 2;
  return {static_cast<int>(std::ceil(from / ratio)), static_cast<int>(std::floor(to / ratio)) - 1};
}

// The whole points of `frame` (at the origin, a coverage pixel a point) where every pixel drawn at
// `ratio` pixels a point reads only coverage that is whole: the middle of the fade, which its feather and
// corners leave whole. Found from the coverage's middle row and column, then narrowed to rows whole across;
// empty when there is none.
QRect wholeMiddle(const QRectF& frame, const QImage& coverage, int ratio) {
  const int w = coverage.width(), h = coverage.height();
  // Bands beside the middle start their rows part way along: where the coverage is stretched by
  // other than whole pixels, the painter's steps from there round otherwise than from the left.
  if (coverage.format() != QImage::Format_Alpha8 || w < 8 || h < 8 || frame.width() != w ||
      frame.height() != h)
    return {};
  const auto whole = [](std::uint8_t byte) { return byte == 255; };
  const std::uint8_t* middleRow = coverage.constScanLine(h / 2);
  if (!whole(middleRow[w / 2])) return {};
  int left = w / 2, right = w / 2, top = h / 2, bottom = h / 2;
  while (left > 0 && whole(middleRow[left - 1])) --left;
  while (right < w - 1 && whole(middleRow[right + 1])) ++right;
  while (top > 0 && whole(coverage.constScanLine(top - 1)[w / 2])) --top;
  while (bottom < h - 1 && whole(coverage.constScanLine(bottom + 1)[w / 2])) ++bottom;
  const auto rowWhole = [&](int y) {
    const std::uint8_t* row = coverage.constScanLine(y);
    return std::all_of(row + left, row + right + 1, whole);
  };
  while (top <= bottom && !rowWhole(top)) ++top;
  while (bottom >= top && !rowWhole(bottom)) --bottom;
  for (int y = top; y <= bottom; ++y)
    if (!rowWhole(y)) return {};  // not whole across: no middle to fill
  const auto [x0, x1] = pointsReading(left, right, ratio);
  const auto [y0, y1] = pointsReading(top, bottom, ratio);
  const QRect points(QPoint(x0, y0), QPoint(x1, y1));
  return points.width() >= 4 && points.height() >= 4 ? points : QRect();
}

// The rows and the columns of the coverage around its middle that are each the one beside it, as
// whole points drawn at `ratio` (rows first, then columns): the fade's coverage repeats its middle
// row and column out to the whole size. The pixels that read only such rows (or columns) are
// alike, as the painter mixes equal bytes into the same byte. Empty ranges where there are none.
std::pair<std::pair<int, int>, std::pair<int, int>> repeatedPoints(const QImage& coverage, int ratio) {
  const int w = coverage.width(), h = coverage.height();
  const uchar* bits = coverage.constBits();
  const qsizetype stride = coverage.bytesPerLine();
  const auto row = [&](int y) { return bits + y * stride; };
  int top = h / 2, bottom = h / 2;
  const auto sameRow = [&](int y) { return std::equal(row(y), row(y) + w, row(h / 2)); };
  while (top > 0 && sameRow(top - 1)) --top;
  while (bottom < h - 1 && sameRow(bottom + 1)) ++bottom;
  // A column is repeated where every row holds the middle column's byte in it; the repeated rows
  // are one row to look at.
  int left = 0, right = w - 1;
  const auto narrow = [&](const uchar* line) {
    const int middle = w / 2;
    int first = middle, last = middle;
    while (first > left && line[first - 1] == line[middle]) --first;
    while (last < right && line[last + 1] == line[middle]) ++last;
    left = first;
    right = last;
  };
  for (int y = 0; y < h; y = y == top ? bottom + 1 : y + 1) narrow(row(y));
  return {pointsReading(top, bottom, ratio), pointsReading(left, right, ratio)};
}

}  // namespace

void FrostBackdropView::drawFadeInto(QImage& mask, const QRectF& frame, const QImage& coverage) {
  const double scale = mask.devicePixelRatio();
  const int ratio = static_cast<int>(scale);
  const QRect middle = ratio == scale && ratio >= 1 ? wholeMiddle(frame, coverage, ratio) : QRect();
  if (middle.isEmpty()) {
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    drawFadeOf(painter, frame, coverage);
    return;
  }
  // The middle reads whole coverage only, so each of its pixels comes out as any other: one of
  // them is drawn, and the rest are that byte. The painter draws the bands around it, over
  // pixels cleared first; the middle is not cleared, as it is filled whole. At 2x the painter
  // scaled every byte of a mask as large as the screen whenever the panel's size changed.
  const QRect pixels = QRect(middle.topLeft() * ratio, middle.size() * ratio) & mask.rect();
  const QRect probe(middle.center(), QSize(1, 1));
  for (const QRect& part :
       QRegion(mask.rect()).subtracted(pixels) + QRect(probe.topLeft() * ratio, probe.size() * ratio))
    for (int y = part.top(); y <= part.bottom(); ++y)
      std::fill_n(mask.scanLine(y) + part.left(), part.width(), 0);
  {
    QPainter painter(&mask);
    drawFadeWithin(painter, frame, coverage, probe);
  }
  const std::uint8_t byte = mask.constScanLine(probe.top() * ratio)[probe.left() * ratio];
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    std::fill_n(mask.scanLine(y) + pixels.left(), pixels.width(), byte);
  // Beside the middle, the coverage repeats its rows down the sides and its columns along the top
  // and bottom: there one row (or column) of pixels is drawn and copied to the others. The bands
  // down the sides of a mask as large as the screen were most of its drawing.
  const QRect all = QRectF(QPointF(0, 0), frame.size()).toAlignedRect();
  const auto [repeatedRows, repeatedColumns] = repeatedPoints(coverage, ratio);
  const auto [top, bottom] = repeatedRows;
  const auto [left, right] = repeatedColumns;
  const QRect rows(all.left(), top, all.width(), bottom - top + 1),
      columns(left, all.top(), right - left + 1, all.height());
  QRegion bands = QRegion(all).subtracted(middle);
  const QRegion down = bottom - top >= 2 ? bands.intersected(rows) : QRegion();
  bands -= down;
  const QRegion along = right - left >= 2 ? bands.intersected(columns) : QRegion();
  bands -= along;
  {
    QPainter painter(&mask);
    for (const QRect& band : bands) drawFadeWithin(painter, frame, coverage, band);
    for (const QRect& band : down)
      drawFadeWithin(painter, frame, coverage, QRect(band.topLeft(), QSize(band.width(), 1)));
    for (const QRect& band : along)
      drawFadeWithin(painter, frame, coverage, QRect(band.topLeft(), QSize(1, band.height())));
  }
  for (const QRect& band : down) {
    const QRect at = QRect(band.topLeft() * ratio, band.size() * ratio) & mask.rect();
    const std::uint8_t* drawn = mask.scanLine(at.top()) + at.left();
    for (int y = at.top() + 1; y <= at.bottom(); ++y)
      std::copy_n(drawn, at.width(), mask.scanLine(y) + at.left());
  }
  for (const QRect& band : along) {
    const QRect at = QRect(band.topLeft() * ratio, band.size() * ratio) & mask.rect();
    for (int y = at.top(); y <= at.bottom(); ++y) {
      std::uint8_t* row = mask.scanLine(y) + at.left();
      std::fill_n(row + 1, at.width() - 1, row[0]);
    }
  }
}

// What drawFade paints over each byte of coverage, asked of the painter once, in a picture holding
// every byte value side by side.
const std::array<std::uint8_t, 256>& FrostBackdropView::fadedCoverage() {
  static const std::array<std::uint8_t, 256> table = [] {
    QImage bytes(256, 1, QImage::Format_Alpha8);
    for (int i = 0; i < 256; ++i) bytes.scanLine(0)[i] = static_cast<std::uint8_t>(i);
    QImage faded(256, 1, QImage::Format_Alpha8);
    faded.fill(Qt::transparent);
    {
      QPainter p(&faded);
      drawFadeOf(p, QRectF(0, 0, 256, 1), bytes);
    }
    std::array<std::uint8_t, 256> result{};
    for (int i = 0; i < 256; ++i) result[static_cast<std::size_t>(i)] = faded.constScanLine(0)[i];
    return result;
  }();
  return table;
}

const QImage& FrostBackdropView::maskAt(QSize pixels, double devicePixelRatio) {
  QImage& mask = mask_.image();
  if (mask.size() == pixels && mask.devicePixelRatio() == devicePixelRatio && maskMadeFor_ == maskGeneration_)
    return mask;
  // Drawn anew in the memory it had when that memory holds the new size: fresh memory is faulted
  // in page by page as it is first written, which cost as much as the drawing.
  mask_.reshape(pixels, QImage::Format_Alpha8).setDevicePixelRatio(devicePixelRatio);
  const QImage& coverage = fade_.coverage();
  // A fade whose coverage has a byte for each of the mask's pixels needs no painting: each byte
  // of the mask follows from the coverage's byte alone, by the table the painter itself gave.
  // Painting it blended every byte of a mask as large as the screen on the first showing.
  const bool byteForByte = devicePixelRatio == 1 && !coverage.isNull() && coverage.size() == pixels &&
                           fade_.width() == pixels.width() && fade_.height() == pixels.height();
  if (byteForByte) {
    const std::array<std::uint8_t, 256>& fadeOf = fadedCoverage();
    for (int y = 0; y < pixels.height(); ++y) {
      const std::uint8_t* in = coverage.constScanLine(y);
      std::uint8_t* out = mask.scanLine(y);
      for (int x = 0; x < pixels.width(); ++x) out[x] = fadeOf[in[x]];
    }
  } else {
    // Every pixel is written: outside the fade's frame nothing shows.
    drawFadeInto(mask, QRectF(0, 0, fade_.width(), fade_.height()), coverage);
  }
  {
    QPainter p(&mask);
    // The rounded corners are cut from the mask, once, rather than by a clip path on every frame
    // or on every fill of the layer: only the corners themselves are touched.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(QRectF(rect()));
    corners.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(corners, Qt::black);
  }
  maskWhole_ = BackdropBlur::wholeRuns(mask);
  maskMadeFor_ = maskGeneration_;
  return mask;
}

std::optional<std::pair<QRegion, BackdropBlur::Laid>> FrostBackdropView::plainCoverLaid(
    double devicePixelRatio) const {
  if (!cover_ || !plainCover_ || devicePixelRatio != std::floor(devicePixelRatio)) return std::nullopt;
  std::optional<PlainCover> plain = plainCover_(QRectF(rect()));
  if (!plain) return std::nullopt;
  const QRegion area = plain->area & rect();
  const auto ratio = static_cast<int>(devicePixelRatio);
  BackdropBlur::Laid laid{
      plain->colour, std::vector<std::pair<int, int>>(static_cast<std::size_t>(height() * ratio), {0, 0})};
  // One run a row: a part with two in a row (none the cover gives) is left to the cover.
  for (const QRect& r : area)
    for (int y = r.top() * ratio; y < (r.bottom() + 1) * ratio; ++y) {
      auto& run = laid.runs[static_cast<std::size_t>(y)];
      if (run.first != run.second) return std::nullopt;
      run = {r.left() * ratio, (r.right() + 1) * ratio};
    }
  return std::pair{area, std::move(laid)};
}

const QImage& FrostBackdropView::frostLayer(double devicePixelRatio) {
  const QSize pixels = (QSizeF(size()) * devicePixelRatio).toSize();
  const bool reduced = accessibility_.reduceTransparency();
  QImage& layer = layer_.image();
  const bool sameLayer = !layer.isNull() && layerGeneration_ == generation_ && layer.size() == pixels &&
                         layerReducedTransparency_ == reduced &&
                         layer.devicePixelRatio() == devicePixelRatio && layerCornerRadius_ == cornerRadius_;
  if (sameLayer && layerBackdropGeneration_ == backdropGeneration_) return layer;
  // Only the mask's coverage counts: a byte a pixel, not four (a 2x screen's panel mask would
  // otherwise take 16 MB while the layer is made). It changes only with the panel's size and
  // corners, not with what lies beneath.
  const QImage& mask = maskAt(pixels, devicePixelRatio);
  const bool overBeneath = !backdrop_.isNull() && !reduced && !pixels.isEmpty();
  // What lies beneath, blurred and saturated.
  BackdropBlur::Frost frost;
  if (overBeneath) {
    const FrostedMaterial::Tuning& tuning = material_.tuning();
    const double pixelsPerPoint = backdrop_.width() / std::max(1.0, static_cast<double>(width()));
    frost = BackdropBlur::frost(backdrop_, tuning.blurRadius * pixelsPerPoint, tuning.saturation, &frost_);
  }
  const QImage& frosted = frost.picture;
  const QImage& frostedBefore = frost_.picture;
  std::optional<std::pair<QRegion, BackdropBlur::Laid>> laid;  // the cover's plain part, in points
  // When only the picture beneath changed (a chord after one that brought a window forward), the
  // layer is made again only where its frost changed, in whole points so that the cover's bands
  // fall on them: over a panel as large as the screen, making all of it again was a tenth of a
  // chord's work.
  std::optional<QRegion> part;  // in points; none: the whole layer
  if (sameLayer && overBeneath && frosted.size() == frostedBefore.size() &&
      frosted.format() == frostedBefore.format() && frosted.depth() == 32 &&
      devicePixelRatio == std::floor(devicePixelRatio)) {
    part = QRegion();
    for (const QRect& changed : BackdropBlur::differingParts(frostedBefore, frosted)) {
      const auto [left, right] =
          stretchedSpan(changed.left(), changed.right(), frosted.width(), pixels.width());
      const auto [top, bottom] =
          stretchedSpan(changed.top(), changed.bottom(), frosted.height(), pixels.height());
      *part += QRectF(left / devicePixelRatio, top / devicePixelRatio, (right + 1 - left) / devicePixelRatio,
                      (bottom + 1 - top) / devicePixelRatio)
                   .toAlignedRect() &
               rect();
    }
  }
  // In the memory it had when that holds the new size (its pixels kept when the size is the same).
  layer_.reshape(pixels, QImage::Format_ARGB32_Premultiplied).setDevicePixelRatio(devicePixelRatio);
  if (overBeneath) {
    // Dimmed so that white text stays legible over bright windows (the stand-in wash is as dim),
    // under the material's tint, and masked: made in one pass over the layer's pixels rather than
    // one pass of the painter for each.
    QColor tint = FrostedMaterial::tint(material_.material());
    tint.setAlphaF(tint.alphaF() * std::clamp(material_.tuning().tintOpacity, 0.0, 1.0));
    const std::initializer_list<QColor> over{QColor::fromRgbF(0, 0, 0, kDarkAppearanceDim), tint};
    std::optional<QRegion> pixelsMade;  // (the ratio is a whole number where there is a part)
    if (part) pixelsMade = QTransform::fromScale(devicePixelRatio, devicePixelRatio).map(*part);
    laid = plainCoverLaid(devicePixelRatio);
    BackdropBlur::spread(frosted, layer, over, mask, maskWhole_, pixelsMade, laid ? &laid->second : nullptr);
  } else {
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    material_.paint(p, QRectF(rect()), reduced);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QPointF(0, 0), mask);
  }
  if (cover_) {
    // Over the masked material, as the view above would draw it over the finished frost, but for
    // the part the spread laid it over.
    const QRegion covered = (part ? *part : QRegion(rect())).subtracted(laid ? laid->first : QRegion());
    if (!covered.isEmpty()) {
      QPainter p(&layer);
      p.setRenderHint(QPainter::Antialiasing);
      cover_(p, QRectF(rect()), covered, reduced);
    }
  }
  frost_ = std::move(frost);
  layerGeneration_ = generation_;
  layerBackdropGeneration_ = backdropGeneration_;
  ++layerBuilds_;
  layerReducedTransparency_ = reduced;
  layerCornerRadius_ = cornerRadius_;
  return layer;
}

void FrostBackdropView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // The scale of the pixels painted into: a picture rendered at 2x paints through a widget whose
  // own ratio is the screen's, and a layer made at that ratio would be stretched on every frame.
  const QTransform device = p.deviceTransform();
  const double scale = device.type() <= QTransform::TxScale && device.m11() > 0
                           ? device.m11()
                           : p.device()->devicePixelRatioF();
  // Below one pixel a point the layer is made at one (an image's ratio is never below one) and the
  // painter scales it.
  const QImage& layer = frostLayer(std::max(1.0, scale));
  if (!qt::slicesExactly(p)) {
    p.drawImage(QPointF(0, 0), layer);
    return;
  }
  QRegion region = event->region();
  // A whole frame leaves out what opaque content above covers; a small repaint (a step of the
  // selection) is not worth the many more parts it would then have.
  const QRect bounds = region.boundingRect();
  if (covered_ && 2.0 * bounds.width() * bounds.height() > static_cast<double>(width()) * height())
    region -= covered_();
  for (const QRect& part : region) qt::paintInRowSlices(p, part, [&] { p.drawImage(QPointF(0, 0), layer); });
}

}  // namespace velvix
