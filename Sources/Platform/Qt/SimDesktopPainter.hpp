#pragma once
// Draws the simulated screen: the wallpaper, the windows of the current Space back to front (each
// by the window painter that screen captures use too, the frontmost application's front window
// outlined), the menu-bar strip and the Dock strip. The window onto the simulated desktop shows
// it, and glass panels get the part of it that lies beneath them.

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include "Platform/Geometry.hpp"

class QPainter;

class QFontMetricsF;
class QString;

namespace velvix::sim {
class SimDesktop;
struct SimDesktopScene;
}  // namespace velvix::sim

namespace velvix::qt {

class SimDesktopPainter {
 public:
  // The screen's top-left corner lands at `origin`; `scale` painter units per point. The
  // `composed` windows are the program's own, whose content its panels draw over the screen: they
  // get a dark title bar and below it only their backing, a plain dark surface, so that nothing of
  // a stand-in (lines of text) shows through the panel's glass. Only `within` is drawn, when it
  // is given (in painter units): what changed of a screen drawn before. A `wallpaper` made by
  // wallpaper() for this screen and scale, with the screen's corner at the painter's origin, is
  // copied where the wallpaper shows instead of filling its gradient again.
  static void paint(QPainter& painter, sim::SimDesktop& desktop, const sim::SimDesktopScene& scene,
                    QPointF origin, double scale, const std::vector<std::int64_t>& composed = {},
                    const QRegion& within = {}, const QImage* wallpaper = nullptr);
  // The wallpaper alone of a screen drawn whole into a picture of `format` filled with black, at
  // `scale` pixels a point: the same pixels as paint() leaves where no window lies.
  static QImage wallpaper(const sim::SimDesktopScene& scene, double scale, QImage::Format format);
  // The pixels of a screen drawn at `scale` pixels a point, its corner at the origin, where the
  // `areas` (screen points) can look different: a pixel more all round for the softened edges,
  // within `pixels`.
  static QRegion pixelsReaching(const std::vector<Rect>& areas, const sim::SimDesktopScene& scene,
                                double scale, const QRect& pixels);
  // `text` on the lines of `box` (a minimized window's tile), broken only between words, the last
  // line that fits ending with an ellipsis where the rest does not fit.
  static QString wordLines(const QFontMetricsF& metrics, const QString& text, const QRectF& box);
};

}  // namespace velvix::qt
