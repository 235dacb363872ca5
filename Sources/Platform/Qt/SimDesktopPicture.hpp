#pragma once
// The picture beneath a panel on the simulated desktop: the part of the simulated screen under
// it, as the window onto the desktop draws it (without the program's own panels). That window
// keeps its screen drawn and hands it over here: a panel's picture brings that screen up to date
// (drawing again only what changed) and is cut from it, so no screen is ever drawn twice. Without
// such a window (a test's world) the picture draws a screen of its own, drawn again only where the
// scene changed, and a picture of the same part is made again only there.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QImage>
#include <QRegion>

#include "Platform/DesktopPicture.hpp"
#include "Platform/Simulated/SimDesktopScene.hpp"

namespace velvix::sim {
class SimDesktop;
}

namespace velvix::qt {

class SimDesktopPicture final : public platform::DesktopPicture {
 public:
  explicit SimDesktopPicture(sim::SimDesktop& desktop) : desktop_(desktop) {}
  std::optional<RGBAImage> beneath(const Rect& frame, double scale) const override;

  // A screen as drawn: its picture (RGB32, or premultiplied ARGB32 or RGBA8888), `pixelsPerPoint`
  // pixels a point, of the simulated screen at `frame`.
  struct Screen {
    const QImage* image = nullptr;
    double pixelsPerPoint = 1;
    Rect frame;
    // Where the source drew into the image (its pixels) since the picture last took this, when
    // the source keeps it; the picture empties it as it takes it. Null: any of it may have changed.
    QRegion* drawnSince = nullptr;
    // Adds `drawn` to what a source keeps as drawn since: a region of hundreds of parts, gathered
    // while no panel asked, is as good as all of `whole`.
    static void noteDrawn(QRegion& since, const QRegion& drawn, const QRect& whole) {
      since += drawn;
      if (since.rectCount() > kMostDrawnParts) since = whole;
    }
    static constexpr int kMostDrawnParts = 256;
  };
  // The window onto the desktop hands over the screen it keeps: `source` brings it up to date
  // and gives it, or nothing while it has none. An empty `source` lets go of it.
  void drawnBy(std::function<std::optional<Screen>()> source) const { source_ = std::move(source); }

 private:
  // The screen drawn here, at least `scale` pixels a point, when no window draws one.
  std::optional<Screen> ownScreen(double scale) const;

  sim::SimDesktop& desktop_;
  mutable std::function<std::optional<Screen>()> source_;
  // The scene own_ shows, followed as the desktop changes: a change draws own_ again only where
  // the scene can look different.
  mutable std::optional<sim::SimKeptScene> scene_;
  mutable std::uint64_t revision_ = 0;  // the desktop's revision when scene_ was last brought up to date
  mutable QImage own_;
  mutable double ownPixelsPerPoint_ = 0;
  // The wallpaper of own_ drawn alone, copied under the windows each time own_ is drawn again:
  // its gradient cost most of that drawing.
  mutable QImage ownWallpaper_;
  mutable std::pair<Rect, double> ownWallpaperFor_;  // the screen and pixels a point it was drawn for
  // Where own_ was drawn since a picture last took it, as the window's screen tells.
  mutable QRegion ownDrawnSince_;
  // The last picture made coarser than its screen, and what it was made from: a picture of the same
  // part is made again only where the screen was drawn since (a chord after one that brought a
  // window forward reads that window's part of the screen, not all of it).
  struct Averaged {
    QImage picture;
    Rect frame;
    double scale = 0;
    const QImage* screen = nullptr;
    QSize screenSize;
    double screenPixelsPerPoint = 0;
    Rect screenFrame;
  };
  mutable Averaged averaged_;
};

}  // namespace velvix::qt
