/*
 * Splits painting into bands of at most 64 device rows when the painter's transform lets whole
 * points land on whole rows, and builds one-colour gradient brushes.
 */
#include "Platform/Qt/RowSlices.hpp"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QRectF>

namespace velvix::qt {

namespace {
constexpr double kRowsPerSlice = 64;
}  // namespace

bool slicesExactly(const QPainter& painter) {
  const QTransform device = painter.deviceTransform();
  // m22 is the vertical scale; there is no rotation or shear, and the horizontal scale equals it.
  const double scale = device.m22();
  return device.type() <= QTransform::TxScale && scale >= 1 && scale == device.m11() &&
         scale == std::floor(scale);
}

void paintInRowSlices(QPainter& painter, const QRectF& area, const std::function<void()>& paint) {
  if (!slicesExactly(painter)) {
    paint();
    return;
  }
  const double scale = painter.deviceTransform().m22();
  const QRect bounds = area.toAlignedRect();
  // The step is in points: at scale 2 it is 32 points, that is 64 device rows; above scale 64 it
  // stays 1.
  const int step = std::max(1, static_cast<int>(kRowsPerSlice / scale));
  for (int y = bounds.top(); y <= bounds.bottom(); y += step) {
    painter.save();
    // The last band is cut short: with 100 rows and a step of 64 it covers rows 64 to 99.
    painter.setClipRect(QRect(bounds.left(), y, bounds.width(), std::min(step, bounds.bottom() + 1 - y)),
                        Qt::IntersectClip);
    paint();
    painter.restore();
  }
}

QBrush brushBlendedInPlace(const QColor& colour) {
  QLinearGradient gradient(0, 0, 0, 1);
  gradient.setColorAt(0, colour);
  gradient.setColorAt(1, colour);
  return QBrush(gradient);
}

}  // namespace velvix::qt
