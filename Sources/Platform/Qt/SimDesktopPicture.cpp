#include "Platform/Qt/SimDesktopPicture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/RowBands.hpp"
#include "Platform/Qt/SimDesktopPainter.hpp"
#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::qt {

namespace {

// The formats a screen is read in directly. Opaque RGB32 is laid out as premultiplied ARGB32 is,
// its alpha byte always full.
bool isScreenFormat(const QImage& image) {
  return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied ||
         image.format() == QImage::Format_RGBA8888_Premultiplied;
}

// The source pixels whose centres fall in each of `count` cells, `across` pixels wide, from
// `start` on: the first of each, and one past the last (an edge they share). Cells at least a
// pixel wide each hold at least one centre.
std::vector<long> cellEdges(double start, double across, int count) {
  std::vector<long> edges(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i)
    edges[static_cast<std::size_t>(i)] = static_cast<long>(std::ceil(start + i * across - 0.5));
  return edges;
}

// A part of the screen copied into premultiplied RGBA bytes in one pass, red and blue trading
// places where the screen holds ARGB32 (whose bytes in memory are blue, green, red, alpha).
QImage copiedAsRGBA(const QImage& screen, const QRect& part) {
  if (screen.format() == QImage::Format_RGBA8888_Premultiplied) return screen.copy(part);
  QImage copy(part.size(), QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < part.height(); ++y)
    swapRedAndBlue(screen.constScanLine(part.top() + y) + std::ptrdiff_t{4} * part.left(), copy.scanLine(y),
                   part.width());
  return copy;
}

// The screen in a format read directly.
QImage readable(const QImage& screen) {
  return isScreenFormat(screen) ? screen : screen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Whole quotients by one divisor, a multiplication each instead of a division: a picture's cells
// mostly share one or two pixel counts, and four divisions a cell were much of the averaging's
// time. Exact for dividends below 256 times a divisor under 2^16 (the mean of bytes, rounded),
// which is all the averaging asks; past that the division itself.
class Quotients {
 public:
  void by(std::uint64_t divisor) {
    if (divisor == divisor_) return;
    divisor_ = divisor;
    // floor(n × m / 2^40) is floor(n / d) while n × d < 2^40, with m = floor(2^40 / d) + 1.
    multiplier_ = divisor > 0 && divisor < kMostExact ? (std::uint64_t{1} << 40) / divisor + 1 : 0;
  }
  std::uint64_t of(std::uint64_t dividend) const {
    return multiplier_ && dividend < 256 * divisor_ ? dividend * multiplier_ >> 40 : dividend / divisor_;
  }

 private:
  static constexpr std::uint64_t kMostExact = std::uint64_t{1} << 16;
  std::uint64_t divisor_ = 0, multiplier_ = 0;
};

// The pixels `cells` of `picture` (premultiplied RGBA8888), each the mean of the screen's pixels
// whose centres it covers, the screen's pixels from `columns[i]` to `columns[i + 1]` and `rows[j]`
// to `rows[j + 1]` (cellEdges); what lies off the screen counts as black. Each pixel of the screen
// is read once, row by row, into one row of sums.
void averageInto(const QImage& source, const std::vector<long>& columns, const std::vector<long>& rows,
                 QImage& picture, const QRect& cells) {
  const bool argb = source.format() != QImage::Format_RGBA8888_Premultiplied;
  // A pixel's bytes 0 and 2, and 1 and 3, are summed in the two 32-bit halves of a number each.
  struct Sum {
    std::uint64_t even = 0, odd = 0;
  };
  const auto inside = [](long from, long to, int size) {
    return std::max(0L, std::min<long>(to, size) - std::max(0L, from));
  };
  const int sourceWidth = source.width(), sourceHeight = source.height();
  const int left = cells.left(), right = cells.right() + 1;
  // Addressed through the first row: asking the picture for each row would check whether it is
  // shared, from several threads at once.
  uchar* const outRows = picture.bits();
  const qsizetype outStride = picture.bytesPerLine();
  // The screen's columns of cell `i`, clipped to the screen.
  const auto onScreenColumns = [&](int i) {
    return std::pair{std::max(0L, columns[static_cast<std::size_t>(i)]),
                     std::min<long>(columns[static_cast<std::size_t>(i) + 1], sourceWidth)};
  };
  // The source columns the cells read, clipped to the screen.
  const long firstColumn = std::max(0L, columns[static_cast<std::size_t>(left)]);
  const long lastColumn =
      std::max(firstColumn, std::min<long>(columns[static_cast<std::size_t>(right)], sourceWidth));
  const auto width = static_cast<std::size_t>(lastColumn - firstColumn);
  const auto rowsOf = [&](int first, int last) {
    std::vector<Sum> sums(static_cast<std::size_t>(right - left));
    // Each byte of the cells' rows of pixels summed down the column first, into 16 bits while no
    // sum can pass them, then across each cell: a pixel costs an addition of its four bytes at
    // once rather than masks and shifts of its own.
    std::vector<std::uint16_t> down(4 * width + 16);
    for (int j = first; j < last; ++j) {
      std::fill(sums.begin(), sums.end(), Sum{});
      const long top = rows[static_cast<std::size_t>(j)], bottom = rows[static_cast<std::size_t>(j) + 1];
      const long firstRow = std::max(0L, top), lastRow = std::min<long>(bottom, sourceHeight);
      const bool narrow = lastRow - firstRow <= 257;  // 257 × 255 fits in 16 bits
      if (narrow) std::fill(down.begin(), down.end(), 0);
      for (long row = firstRow; row < lastRow; ++row) {
        const auto* pixels =
            reinterpret_cast<const std::uint32_t*>(source.constScanLine(static_cast<int>(row)));
        if (narrow) {
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels + firstColumn);
          std::size_t b = 0;
#if defined(__SSE2__)
          const __m128i zero = _mm_setzero_si128();
          for (; b + 16 <= 4 * width; b += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + b));
            auto* at = reinterpret_cast<__m128i*>(down.data() + b);
            _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(v, zero)));
            _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(v, zero)));
          }
#endif
          for (; b < 4 * width; ++b) down[b] = static_cast<std::uint16_t>(down[b] + bytes[b]);
          continue;
        }
        for (int i = left; i < right; ++i) {
          Sum& sum = sums[static_cast<std::size_t>(i - left)];
          const auto [from, to] = onScreenColumns(i);
          std::uint64_t even = 0, odd = 0;
          for (long column = from; column < to; ++column) {
            const std::uint64_t p = pixels[column];
            even += (p & 0xFF) | (p & 0xFF0000) << 16;
            odd += (p >> 8 & 0xFF) | (p & 0xFF000000) << 8;
          }
          sum.even += even;
          sum.odd += odd;
        }
      }
      if (narrow)
        for (int i = left; i < right; ++i) {
          Sum& sum = sums[static_cast<std::size_t>(i - left)];
          const auto [from, to] = onScreenColumns(i);
          long column = from;
#if defined(__SSE2__)
          // A column's four sums (each within 16 bits) widened to 32 and added, two columns a step.
          const __m128i zero = _mm_setzero_si128();
          __m128i lanes = _mm_setzero_si128();
          for (; column + 2 <= to; column += 2) {
            const __m128i two =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(down.data() + 4 * (column - firstColumn)));
            lanes = _mm_add_epi32(
                lanes, _mm_add_epi32(_mm_unpacklo_epi16(two, zero), _mm_unpackhi_epi16(two, zero)));
          }
          alignas(16) std::uint32_t lane[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
          sum.even += lane[0] | static_cast<std::uint64_t>(lane[2]) << 32;
          sum.odd += lane[1] | static_cast<std::uint64_t>(lane[3]) << 32;
#endif
          for (; column < to; ++column) {
            const std::uint16_t* pixel = down.data() + 4 * (column - firstColumn);
            sum.even += pixel[0] | static_cast<std::uint64_t>(pixel[2]) << 32;
            sum.odd += pixel[1] | static_cast<std::uint64_t>(pixel[3]) << 32;
          }
        }
      uchar* out = outRows + static_cast<std::ptrdiff_t>(j) * outStride;
      const long rowsIn = inside(top, bottom, sourceHeight);
      Quotients quotients;
      for (int i = left; i < right; ++i) {
        const long from = columns[static_cast<std::size_t>(i)], to = columns[static_cast<std::size_t>(i) + 1];
        const auto count = static_cast<std::uint64_t>((to - from) * (bottom - top));
        const auto onScreen = static_cast<std::uint64_t>(inside(from, to, sourceWidth) * rowsIn);
        const Sum& sum = sums[static_cast<std::size_t>(i - left)];
        // Bytes 0 to 3 as they lie in memory; black beyond the screen's edges adds to alpha alone.
        const std::uint64_t bytes[4] = {sum.even & 0xFFFFFFFF, sum.odd & 0xFFFFFFFF, sum.even >> 32,
                                        (sum.odd >> 32) + 255 * (count - onScreen)};
        // In memory ARGB32 holds blue, green, red, alpha; RGBA8888 red, green, blue, alpha.
        const std::uint64_t rgba[4] = {argb ? bytes[2] : bytes[0], bytes[1], argb ? bytes[0] : bytes[2],
                                       bytes[3]};
        quotients.by(count);
        for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<uchar>(quotients.of(rgba[c] + count / 2));
      }
    }
  };
  // The screen's pixels under a panel as large as the screen are read by a few threads at once.
  const qsizetype read =
      inside(columns[static_cast<std::size_t>(left)], columns[static_cast<std::size_t>(right)], sourceWidth) *
      inside(rows[static_cast<std::size_t>(cells.top())], rows[static_cast<std::size_t>(cells.bottom()) + 1],
             sourceHeight);
  inRowBands(cells.height(), read,
             [&](int first, int last) { rowsOf(cells.top() + first, cells.top() + last); });
}

// The cells [first, last) whose pixels of the screen, between `edges` (cellEdges), reach into the
// screen's pixels [from, to).
std::pair<int, int> cellsReaching(const std::vector<long>& edges, long from, long to) {
  const auto first = std::upper_bound(edges.begin(), edges.end(), from) - edges.begin() - 1;
  const auto last = std::lower_bound(edges.begin(), edges.end(), to) - edges.begin();
  const auto cells = static_cast<std::ptrdiff_t>(edges.size()) - 1;
  return {static_cast<int>(std::clamp<std::ptrdiff_t>(first, 0, cells)),
          static_cast<int>(std::clamp<std::ptrdiff_t>(last, 0, cells))};
}

}  // namespace

std::optional<SimDesktopPicture::Screen> SimDesktopPicture::ownScreen(double scale) const {
  // The scene is looked at again only when the desktop changed since the screen was drawn, and
  // then only where it changed.
  if (!scene_) scene_.emplace(desktop_);
  std::vector<Rect> areas;
  if (desktop_.revision() != revision_ || own_.isNull()) areas = scene_->update();
  revision_ = desktop_.revision();
  const sim::SimDesktopScene& scene = scene_->scene();
  // At the most pixels a point asked so far.
  const double drawnAt = std::max(std::max(1.0, scale), ownPixelsPerPoint_);
  const QSize pixels(static_cast<int>(std::ceil(scene.screen.width * drawnAt)),
                     static_cast<int>(std::ceil(scene.screen.height * drawnAt)));
  if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) return std::nullopt;
  const QRect whole(QPoint(0, 0), pixels);
  const bool anew = own_.size() != pixels || ownPixelsPerPoint_ != drawnAt;
  const QRegion changed =
      anew ? QRegion(whole) : SimDesktopPainter::pixelsReaching(areas, scene, drawnAt, whole);
  if (!changed.isEmpty()) {
    // Drawn over in the memory it had when the size is the same: a screen's fresh memory is
    // faulted in page by page as it is first written, a few milliseconds of a chord.
    if (own_.size() != pixels) own_ = QImage(pixels, QImage::Format_RGB32);
    if (ownWallpaper_.size() != own_.size() || ownWallpaperFor_ != std::pair{scene.screen, drawnAt}) {
      ownWallpaper_ = SimDesktopPainter::wallpaper(scene, drawnAt, own_.format());
      ownWallpaperFor_ = std::pair{scene.screen, drawnAt};
    }
    // The wallpaper is copied over every pixel of a screen of whole pixels; one that ends part
    // way into a pixel is cleared first.
    if (anew &&
        (scene.screen.width * drawnAt != pixels.width() || scene.screen.height * drawnAt != pixels.height()))
      own_.fill(Qt::black);
    QPainter painter(&own_);
    SimDesktopPainter::paint(painter, desktop_, scene, QPointF(0, 0), drawnAt, {},
                             changed == QRegion(whole) ? QRegion() : changed, &ownWallpaper_);
    ownPixelsPerPoint_ = drawnAt;
    Screen::noteDrawn(ownDrawnSince_, changed, whole);
  }
  // Telling what was drawn since lets a chord over an unchanged desktop take the averaged picture
  // made before instead of reading every pixel of the screen under the panel again.
  return Screen{&own_, ownPixelsPerPoint_, scene.screen, &ownDrawnSince_};
}

std::optional<RGBAImage> SimDesktopPicture::beneath(const Rect& frame, double scale) const {
  const int width = static_cast<int>(std::ceil(frame.width * scale));
  const int height = static_cast<int>(std::ceil(frame.height * scale));
  if (!(scale > 0) || width < 1 || height < 1 || width > 16384 || height > 16384) return std::nullopt;
  std::optional<Screen> screen = source_ ? source_() : std::nullopt;
  if (!screen) screen = ownScreen(scale);
  if (!screen || !screen->image || screen->image->isNull() || !(screen->pixelsPerPoint > 0))
    return std::nullopt;
  const QImage& image = *screen->image;
  const double s = screen->pixelsPerPoint;
  const double x = (frame.x - screen->frame.x) * s, y = (frame.y - screen->frame.y) * s;
  // At the screen's own pixels the picture is a copy of its part of the screen, at the whole
  // pixel the frame starts in. A crop sharing the screen's memory cost more than it saved: the
  // window onto the desktop draws its next change over that same screen, and while a panel still
  // held a crop of it, the whole screen was copied first.
  if (s == scale && frame.width * s == width && frame.height * s == height && isScreenFormat(image)) {
    const QRect part(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), width, height);
    if (image.rect().contains(part)) return fromQImage(copiedAsRGBA(image, part));
  }
  if (scale < s) {
    const QImage source = readable(image);
    const std::vector<long> columns = cellEdges(x, s / scale, width), rows = cellEdges(y, s / scale, height);
    Averaged& kept = averaged_;
    const bool same = screen->drawnSince && !kept.picture.isNull() && kept.frame == frame &&
                      kept.scale == scale && kept.screen == screen->image &&
                      kept.screenSize == image.size() && kept.screenPixelsPerPoint == s &&
                      kept.screenFrame == screen->frame;
    if (same) {
      for (const QRect& drawn : *screen->drawnSince) {
        const auto [left, right] = cellsReaching(columns, drawn.left(), drawn.right() + 1);
        const auto [top, bottom] = cellsReaching(rows, drawn.top(), drawn.bottom() + 1);
        if (left < right && top < bottom)
          averageInto(source, columns, rows, kept.picture, QRect(left, top, right - left, bottom - top));
      }
    } else {
      kept = {};
      QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
      averageInto(source, columns, rows, picture, picture.rect());
      // Kept only where the source tells what it draws: otherwise it is made whole each time.
      if (screen->drawnSince)
        kept = {std::move(picture), frame, scale, screen->image, image.size(), s, screen->frame};
      else
        return fromQImage(picture);
    }
    if (screen->drawnSince) *screen->drawnSince = QRegion();
    return fromQImage(kept.picture);
  }
  QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::black);  // off the screen
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, frame.width * scale, frame.height * scale), image,
                      QRectF(x, y, frame.width * s, frame.height * s));
  }
  return fromQImage(picture);
}

}  // namespace velvix::qt
