#include "Platform/Qt/SimDesktopPicture.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPainter>

#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/SimDesktopPainter.hpp"
#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::qt {

std::optional<SimDesktopPicture::Screen> SimDesktopPicture::ownScreen(double scale) const {
  // The scene is worked out again only when the desktop changed since the screen was drawn.
  const bool moved = desktop_.revision() != revision_;
  std::optional<sim::SimDesktopScene> now;
  if (moved) now = sim::SimDesktopScene::build(desktop_);
  revision_ = desktop_.revision();
  const double pixelsPerPoint = std::max(1.0, scale);
  if (own_.isNull() || (now && !(*now == scene_)) || ownPixelsPerPoint_ < pixelsPerPoint) {
    if (now) scene_ = std::move(*now);
    const int width = static_cast<int>(std::ceil(scene_.screen.width * pixelsPerPoint));
    const int height = static_cast<int>(std::ceil(scene_.screen.height * pixelsPerPoint));
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return std::nullopt;
    own_ = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    own_.fill(Qt::black);
    QPainter painter(&own_);
    SimDesktopPainter::paint(painter, desktop_, scene_, QPointF(0, 0), pixelsPerPoint);
    ownPixelsPerPoint_ = pixelsPerPoint;
  }
  return Screen{&own_, ownPixelsPerPoint_, scene_.screen};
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
  if (s == scale && frame.width * s == width && frame.height * s == height) {
    const QRect part(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), width, height);
    if (image.rect().contains(part)) return fromQImage(image.copy(part));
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
