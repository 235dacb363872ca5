#include "UI/Glass/FrostBackdrop.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Platform/AccessibilityDisplay.hpp"

namespace velvix {

namespace {

// How many frost masks are kept, by size (see resize).
constexpr std::size_t kKeptMasks = 3;

// Far beyond any screen; keeps a corrupt size from asking for gigabytes.
constexpr double kLargestMaskSide = 16384;

long long truncated(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<long long>(std::clamp(value, -9.0e15, 9.0e15));
}

// Gaussian blur of one 8-bit channel with zeros outside the image, as a blur of a picture on a
// transparent field and cropped back to the picture's rectangle. A mask is one value over wide
// runs of a row, and over runs of identical rows: where the kernel's whole reach lies inside such
// a run, the blur gives back that value, so only the pixels near an edge are summed. A panel as
// large as the screen took a tenth of a second summing every one.
std::vector<std::uint8_t> blurred(const std::vector<std::uint8_t>& alpha, int width, int height,
                                  double sigma) {
  if (sigma < 0.1) return alpha;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += kernel[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (double& k : kernel) k /= sum;
  const auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };

  std::vector<double> across(alpha.size());
  std::vector<int> runStart(static_cast<std::size_t>(width)), runEnd(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = &alpha[at(0, y)];
    for (int x = 0; x < width; ++x)
      runStart[static_cast<std::size_t>(x)] =
          x > 0 && row[x] == row[x - 1] ? runStart[static_cast<std::size_t>(x) - 1] : x;
    for (int x = width - 1; x >= 0; --x)
      runEnd[static_cast<std::size_t>(x)] =
          x + 1 < width && row[x] == row[x + 1] ? runEnd[static_cast<std::size_t>(x) + 1] : x;
    for (int x = 0; x < width; ++x) {
      if (runStart[static_cast<std::size_t>(x)] <= x - radius &&
          runEnd[static_cast<std::size_t>(x)] >= x + radius) {
        across[at(x, y)] = row[x];
        continue;
      }
      double v = 0;
      for (int i = std::max(-radius, -x); i <= std::min(radius, width - 1 - x); ++i)
        v += kernel[static_cast<std::size_t>(i + radius)] * row[x + i];
      across[at(x, y)] = v;
    }
  }
  // Rows the same as the row before, in the mask given.
  std::vector<int> rowsFrom(static_cast<std::size_t>(height)), rowsTo(static_cast<std::size_t>(height));
  const auto sameRows = [&](int a, int b) {
    return std::equal(alpha.begin() + static_cast<std::ptrdiff_t>(at(0, a)),
                      alpha.begin() + static_cast<std::ptrdiff_t>(at(0, a + 1)),
                      alpha.begin() + static_cast<std::ptrdiff_t>(at(0, b)));
  };
  for (int y = 0; y < height; ++y)
    rowsFrom[static_cast<std::size_t>(y)] =
        y > 0 && sameRows(y, y - 1) ? rowsFrom[static_cast<std::size_t>(y) - 1] : y;
  for (int y = height - 1; y >= 0; --y)
    rowsTo[static_cast<std::size_t>(y)] =
        y + 1 < height && sameRows(y, y + 1) ? rowsTo[static_cast<std::size_t>(y) + 1] : y;
  std::vector<std::uint8_t> out(alpha.size());
  const auto rounded = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  for (int y = 0; y < height; ++y) {
    if (rowsFrom[static_cast<std::size_t>(y)] <= y - radius &&
        rowsTo[static_cast<std::size_t>(y)] >= y + radius) {
      for (int x = 0; x < width; ++x) out[at(x, y)] = rounded(across[at(x, y)]);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      double v = 0;
      for (int i = std::max(-radius, -y); i <= std::min(radius, height - 1 - y); ++i)
        v += kernel[static_cast<std::size_t>(i + radius)] * across[at(x, y + i)];
      out[at(x, y)] = rounded(v);
    }
  }
  return out;
}

// The rounded rectangle inset by the feather, drawn and blurred by half the feather.
QImage blurredShape(int w, int h, double feather, double radius) {
  const QRectF inner = QRectF(0, 0, w, h).adjusted(feather, feather, -feather, -feather);
  QImage shape(w, h, QImage::Format_Alpha8);
  shape.fill(0);
  {
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(inner, radius, radius);
    p.fillPath(path, Qt::white);
  }
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(shape.constScanLine(y), w, alpha.begin() + static_cast<std::ptrdiff_t>(y) * w);
  alpha = blurred(alpha, w, h, feather * 0.5);
  for (int y = 0; y < h; ++y)
    std::copy_n(alpha.begin() + static_cast<std::ptrdiff_t>(y) * w, w, shape.scanLine(y));
  return shape;
}

}  // namespace

FrostBackdrop::Made FrostBackdrop::make(const platform::AccessibilityDisplay& accessibility,
                                        QWidget* parent) {
  auto* view = new FrostBackdropView(accessibility, parent);
  return {view, &view->fade()};
}

std::optional<RGBAImage> FrostBackdrop::featheredMask(double width, double height, double cornerRadius,
                                                      double feather) {
  const QImage coverage = featheredCoverage(width, height, cornerRadius, feather);
  if (coverage.isNull()) return std::nullopt;
  return whiteOf(coverage);
}

QImage FrostBackdrop::featheredCoverage(double width, double height, double cornerRadius, double feather) {
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(cornerRadius) ||
      !std::isfinite(feather))
    return {};
  if (width < 1 || height < 1 || width > kLargestMaskSide || height > kLargestMaskSide) return {};
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const QRectF inner = QRectF(0, 0, w, h).adjusted(feather, feather, -feather, -feather);
  if (inner.width() <= 4 || inner.height() <= 4) return {};
  const double radius =
      std::min(std::min(inner.width(), inner.height()) / 2, std::max(cornerRadius - feather, 2.0));

  // Past the corners and the blur's reach every row is the row beside it, and every column the
  // column beside it: the shape is drawn and blurred only as large as its four corners need,
  // and its middle row and column are repeated out to the whole size. A mask as large as the
  // screen was a third of a HUD's first showing.
  if (feather < 0) return blurredShape(w, h, feather, radius);  // the corners lie outside
  const int reach = static_cast<int>(std::ceil(feather + radius + 3 * (feather * 0.5))) + 2;
  const int drawnW = std::min(w, 2 * reach + 1);
  const int drawnH = std::min(h, 2 * reach + 1);
  const QImage drawn = blurredShape(drawnW, drawnH, feather, radius);
  if (drawnW == w && drawnH == h) return drawn;
  // Where a point of the whole mask lies in the drawn one.
  const auto from = [reach](int at, int whole, int part) {
    if (part == whole || at < reach) return at;
    return at >= whole - reach ? at - (whole - part) : reach;
  };
  QImage shape(w, h, QImage::Format_Alpha8);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = drawn.constScanLine(from(y, h, drawnH));
    std::uint8_t* out = shape.scanLine(y);
    if (drawnW == w) {
      std::copy_n(in, w, out);
      continue;
    }
    std::copy_n(in, reach, out);
    std::fill(out + reach, out + w - reach, in[reach]);
    std::copy_n(in + drawnW - reach, reach, out + w - reach);
  }
  return shape;
}

std::optional<RGBAImage> FrostBackdrop::whiteOf(const QImage& coverage) {
  if (coverage.isNull() || coverage.format() != QImage::Format_Alpha8) return std::nullopt;
  const int w = coverage.width();
  const int h = coverage.height();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  auto out = pixels.begin();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = coverage.constScanLine(y);
    for (int x = 0; x < w; ++x, out += 4) std::fill_n(out, 4, row[x]);
  }
  return RGBAImage::fromPremultiplied(w, h, std::move(pixels));
}

std::string FrostBackdrop::maskKey(double width, double height, double cornerRadius) {
  return std::to_string(truncated(width)) + "x" + std::to_string(truncated(height)) + "r" +
         std::to_string(truncated(cornerRadius));
}

void FrostBackdrop::resize(FrostBackdropView::Fade& fade, double width, double height, double cornerRadius,
                           std::string& key) {
  fade.setFrame(width, height);
  std::string next = maskKey(width, height, cornerRadius);
  if (next == key) return;
  key = next;
  // The masks made last, by key: the panels come back at the sizes they had (the HUD at each
  // size it fits its items to), and blurring a mask as large as the screen takes long. The cache
  // keeps the last few, each one byte a point.
  static std::deque<std::pair<std::string, QImage>> made;
  auto found = std::find_if(made.begin(), made.end(), [&](const auto& entry) { return entry.first == next; });
  if (found == made.end()) {
    made.emplace_front(std::move(next), featheredCoverage(width, height, cornerRadius, kFeather));
    if (made.size() > kKeptMasks) made.pop_back();
    found = made.begin();
  }
  fade.setCoverage(found->second);
}

void FrostBackdrop::tune(FrostBackdropView* view) {
  if (!view || view->accessibility().reduceTransparency()) return;
  view->setTuning(kTuned);
}

}  // namespace velvix
