#include "UI/BackdropBlur.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velvix {

namespace {

// The four bytes of a pixel spread into 16-bit lanes of a 64-bit number (bytes 0 and 2 in the
// low half, 1 and 3 in the high half), so that sums of up to 257 pixels are made at once.
Q_ALWAYS_INLINE std::uint64_t lanes(std::uint32_t pixel) {
  return (pixel & 0x00FF00FFu) | (static_cast<std::uint64_t>(pixel & 0xFF00FF00u) << 24);
}

// Dividing by `count` is multiplying by this and dropping 32 bits: exact for every sum below 2^16.
std::uint64_t reciprocalOf(std::uint64_t count) {
  return ((std::uint64_t{1} << 32) + count - 1) / count;
}

// The pixel whose bytes are the lanes of `sum` divided by a count, given its reciprocal.
Q_ALWAYS_INLINE std::uint32_t lanesDivided(std::uint64_t sum, std::uint64_t reciprocal) {
  const auto lane = [&](int shift) {
    return static_cast<std::uint32_t>((((sum >> shift) & 0xFFFF) * reciprocal) >> 32);
  };
  return lane(0) | lane(16) << 16 | lane(32) << 8 | lane(48) << 24;
}

// One box-blur pass along rows (or columns), radius r (at most 128), on premultiplied ARGB32
// pixels: each pixel becomes the mean of the 2r + 1 around it, the edge pixels repeated beyond.
void boxPass(QImage& image, int r, bool horizontal) {
  const int w = image.width(), h = image.height();
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  const int n = 2 * r + 1;
  const std::uint64_t reciprocal = reciprocalOf(static_cast<std::uint64_t>(n));
  // The line with its edge pixels repeated r times beyond each end.
  std::vector<std::uint64_t> line(static_cast<std::size_t>(length + 2 * r));
  // Addressed through the first row: asking the image for each row would check on every pixel
  // whether it is shared.
  auto* first = reinterpret_cast<std::uint32_t*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t));
  const qsizetype step = horizontal ? 1 : stride, across = horizontal ? stride : 1;
  for (int i = 0; i < lines; ++i) {
    std::uint32_t* pixels = first + i * across;
    for (int j = 0; j < length + 2 * r; ++j)
      line[static_cast<std::size_t>(j)] = lanes(pixels[std::clamp(j - r, 0, length - 1) * step]);
    std::uint64_t sum = 0;
    for (int j = 0; j < n; ++j) sum += line[static_cast<std::size_t>(j)];
    for (int j = 0; j < length; ++j) {
      pixels[j * step] = lanesDivided(sum, reciprocal);
      if (j + 1 < length) sum += line[static_cast<std::size_t>(j + n)] - line[static_cast<std::size_t>(j)];
    }
  }
}

// The image made `factor` times smaller (at most 16) by averaging each square of factor x factor
// pixels, as premultiplied ARGB32. What is blurred afterwards needs no finer filter, and this
// reads every pixel once where a smooth scaling of the whole picture converts and filters it. The
// four bytes of a pixel are summed at once in their lanes, which hold the 256 pixels of the
// largest square.
QImage shrunk(const QImage& source, int factor) {
  const bool bytesRGBA = source.format() == QImage::Format_RGBA8888_Premultiplied;
  const QImage image = bytesRGBA || source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  factor = std::clamp(factor, 1, 16);
  const int w = std::max(1, image.width() / factor), h = std::max(1, image.height() / factor);
  const int across = std::min(factor, image.width()), down = std::min(factor, image.height());
  QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(w));
  const std::uint64_t reciprocal = reciprocalOf(static_cast<std::uint64_t>(across * down));
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int dy = 0; dy < down; ++dy) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y * down + dy));
      for (int x = 0; x < w; ++x) {
        const std::uint32_t* pixel = row + static_cast<std::ptrdiff_t>(x) * across;
        std::uint64_t sum = 0;
        for (int dx = 0; dx < across; ++dx) sum += lanes(pixel[dx]);
        sums[static_cast<std::size_t>(x)] += sum;
      }
    }
    auto* out = reinterpret_cast<std::uint32_t*>(small.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t mean = lanesDivided(sums[static_cast<std::size_t>(x)], reciprocal);
      // In memory ARGB32 holds blue, green, red; RGBA8888 red, green, blue: those swap red and blue.
      out[x] = bytesRGBA ? (mean & 0xFF00FF00u) | (mean >> 16 & 0xFFu) | (mean & 0xFFu) << 16 : mean;
    }
  }
  return small;
}

}  // namespace

QImage BackdropBlur::frosted(const QImage& beneath, double blurRadius, double saturation) {
  if (beneath.isNull()) return {};
  // Blurring a smaller copy, which the painter scales up as it draws it, costs little and looks
  // the same.
  const int shrink = static_cast<int>(std::clamp(blurRadius / 3.0, 1.0, 16.0));
  QImage work = shrunk(beneath, shrink);
  const int r = std::clamp(static_cast<int>(std::lround(blurRadius / shrink / 2)), 1, 128);
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(work, r, true);
    boxPass(work, r, false);
  }
  // Saturation in whole numbers: luma in 1/10000ths, the amount in 1/256ths.
  const long amount = std::lround(saturation * 256);
  for (int y = 0; y < work.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = 0; x < work.width(); ++x) {
      const QRgb c = row[x];
      const long luma = (2126L * qRed(c) + 7152L * qGreen(c) + 722L * qBlue(c)) / 10000;
      const long alpha = qAlpha(c);
      auto channel = [&](long v) {
        return static_cast<int>(std::clamp(luma + (v - luma) * amount / 256, 0L, alpha));
      };
      row[x] = qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
    }
  }
  return work;
}

}  // namespace velvix
