#include "UI/BackdropBlur.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velvix {

namespace {

// One box-blur pass along rows (or columns), radius r, on premultiplied ARGB32 pixels.
void boxPass(QImage& image, int r, bool horizontal) {
  const int w = image.width(), h = image.height();
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  std::vector<QRgb> line(static_cast<std::size_t>(length));
  // Addressed through the first row: asking the image for each row would check on every pixel
  // whether it is shared.
  auto* first = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  auto at = [&](int i, int j) -> QRgb& { return horizontal ? first[i * stride + j] : first[j * stride + i]; };
  for (int i = 0; i < lines; ++i) {
    for (int j = 0; j < length; ++j) line[static_cast<std::size_t>(j)] = at(i, j);
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](int j, int sign) {
      const QRgb c = line[static_cast<std::size_t>(std::clamp(j, 0, length - 1))];
      sum[0] += sign * qAlpha(c), sum[1] += sign * qRed(c), sum[2] += sign * qGreen(c),
          sum[3] += sign * qBlue(c);
    };
    for (int j = -r; j <= r; ++j) add(j, 1);
    const int n = 2 * r + 1;
    for (int j = 0; j < length; ++j) {
      at(i, j) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
      add(j + r + 1, 1);
      add(j - r, -1);
    }
  }
}

// The image made `factor` times smaller by averaging each square of factor x factor pixels, as
// premultiplied ARGB32. What is blurred afterwards needs no finer filter, and this reads every
// pixel once where a smooth scaling of the whole picture converts and filters it.
QImage shrunk(const QImage& source, int factor) {
  const bool bytesRGBA = source.format() == QImage::Format_RGBA8888_Premultiplied;
  const QImage image = bytesRGBA || source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = std::max(1, image.width() / factor), h = std::max(1, image.height() / factor);
  const int across = std::min(factor, image.width()), down = std::min(factor, image.height());
  QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(w) * 4);
  const std::uint32_t count = static_cast<std::uint32_t>(across * down);
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int dy = 0; dy < down; ++dy) {
      const uchar* row = image.constScanLine(y * down + dy);
      for (int x = 0; x < w; ++x) {
        const uchar* pixel = row + static_cast<std::ptrdiff_t>(x) * across * 4;
        std::uint32_t* sum = &sums[static_cast<std::size_t>(x) * 4];
        for (int dx = 0; dx < across; ++dx, pixel += 4)
          sum[0] += pixel[0], sum[1] += pixel[1], sum[2] += pixel[2], sum[3] += pixel[3];
      }
    }
    auto* out = reinterpret_cast<QRgb*>(small.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t* sum = &sums[static_cast<std::size_t>(x) * 4];
      const int b0 = static_cast<int>(sum[0] / count), b1 = static_cast<int>(sum[1] / count);
      const int b2 = static_cast<int>(sum[2] / count), alpha = static_cast<int>(sum[3] / count);
      // In memory ARGB32 holds blue, green, red; RGBA8888 red, green, blue.
      out[x] = bytesRGBA ? qRgba(b0, b1, b2, alpha) : qRgba(b2, b1, b0, alpha);
    }
  }
  return small;
}

}  // namespace

QImage BackdropBlur::frosted(const QImage& beneath, double blurRadius, double saturation) {
  if (beneath.isNull()) return {};
  const QSize full = beneath.size();
  // Blurring a smaller copy and scaling it back up costs little and looks the same.
  const int shrink = static_cast<int>(std::clamp(blurRadius / 3.0, 1.0, 16.0));
  QImage work = shrunk(beneath, shrink);
  const int r = std::max(1, static_cast<int>(std::lround(blurRadius / shrink / 2)));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(work, r, true);
    boxPass(work, r, false);
  }
  for (int y = 0; y < work.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = 0; x < work.width(); ++x) {
      const QRgb c = row[x];
      const double luma = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
      auto channel = [&](int v) {
        return static_cast<int>(
            std::clamp(luma + (v - luma) * saturation, 0.0, static_cast<double>(qAlpha(c))));
      };
      row[x] = qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
    }
  }
  QImage result = work.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  result.setDevicePixelRatio(beneath.devicePixelRatio());
  return result;
}

}  // namespace velvix
