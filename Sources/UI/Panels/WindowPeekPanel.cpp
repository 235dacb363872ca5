/*
 * Shows a window's still in a floating panel that never takes focus and lets clicks through. The
 * view and its PanelWindow are made on the first show, and later calls reuse them. show converts
 * the image, picks a frame (the window's own bounds when usable, else a centred box that keeps the
 * image's aspect), places the window and starts a fade-in. hide fades to zero, then hides only if
 * no show has bumped hideGeneration in the meantime. Every alpha change goes through Impl::fade,
 * which cancels the previous timer, so only one fade runs at a time.
 */
#include "UI/Panels/WindowPeekPanel.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "Platform/MainLoop.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "UI/HUD/HUDMetrics.hpp"
#include "UI/Windows/PanelWindow.hpp"

namespace velvix {

namespace {

// Tick period of a fade. Each tick works out alpha from the elapsed uptime, not from a tick count,
// so a late tick jumps ahead rather than stretching the fade.
constexpr double kFrameInterval = 1.0 / 60;

// The panel's content: the picture stretched to fill it on both axes, in rounded corners with a
// faint white border, at the panel's alpha.
class PeekView final : public QWidget {
 public:
  // The window flags and the mouse-transparent attribute together let clicks reach whatever lies
  // under the panel. 400x300 is only a starting size; show places the window at its computed
  // frame.
  PeekView()
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    setObjectName(WindowPeekPanel::kPanelName);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(400, 300);
  }
  void setImage(QImage image) {
    image_ = std::move(image);
    update();
  }
  // The alpha is applied once, where the content is painted (not also as the window's opacity,
  // which would multiply with it and darken every fade).
  void setAlpha(double alpha) {
    alpha_ = alpha;
    update();
  }
  double alpha() const { return alpha_; }

 protected:
  // Opacity is set before anything is drawn, so the picture and the border fade together. The
  // picture is stretched to the whole rect; centredFrame is what keeps the aspect.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setOpacity(alpha_);
    const QRectF all(rect());
    QPainterPath shape;
    shape.addRoundedRect(all, WindowPeekPanel::kCornerRadius, WindowPeekPanel::kCornerRadius);
    // The clip is saved and restored so the rounded clip applies only to the picture, not to the
    // border stroke drawn after it.
    p.save();
    p.setClipPath(shape);
    if (!image_.isNull()) p.drawImage(all, image_);
    p.restore();
    // The half-point inset centres the 1-point stroke on the pixels just inside the edge. The
    // radius shrinks by the same 0.5 so the curve stays concentric with the clip.
    const QRectF line = all.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath border;
    border.addRoundedRect(line, WindowPeekPanel::kCornerRadius - 0.5, WindowPeekPanel::kCornerRadius - 0.5);
    p.strokePath(border,
                 QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(WindowPeekPanel::kBorderOpacity)), 1));
  }

 private:
  QImage image_;
  // Starts at 0, so a new view is invisible until a fade raises it.
  double alpha_ = 0;
};

}  // namespace

struct WindowPeekPanel::Impl {
  Impl(platform::MainLoop& loop, const platform::Screens& screens,
       const platform::ScreenPlacementSlot& screenPlacement)
      : loop(loop), screens(screens), screenPlacement(screenPlacement) {}

  // Moves the alpha to `target` over `duration` seconds on the main loop, replacing any fade
  // under way; `done` runs when it arrives.
  void fade(double target, double duration, std::function<void()> done);

  platform::MainLoop& loop;
  const platform::Screens& screens;
  const platform::ScreenPlacementSlot& screenPlacement;
  // The picture's view, inside its window on the display; both made on the first show.
  PeekView* panel = nullptr;
  std::unique_ptr<PanelWindow> window;
  // The frame last passed to place, returned by frame().
  std::optional<Rect> frame;  // on the simulated screen
  std::optional<RGBAImage> image;
  // Bumped by every show. A hide's completion compares it with the value it captured.
  std::uint64_t hideGeneration = 0;
  // Holds the one running fade; invalidating it cancels that fade.
  platform::Timer fadeTimer;
};

// Requires panel to exist; callers reach this only after show has made it. The fade starts from
// the current alpha, not from 0 or 1, so reversing mid-fade stays continuous. For example, a
// fade-in stopped at 0.4 by hide goes from 0.4 to 0 over the full duration.
void WindowPeekPanel::Impl::fade(double target, double duration, std::function<void()> done) {
  fadeTimer.invalidate();
  PeekView* view = panel;
  const double from = view->alpha();
  // A zero or negative duration sets alpha at once and runs done synchronously, with no timer left
  // behind.
  if (duration <= 0) {
    view->setAlpha(target);
    if (done) done();
    return;
  }
  const double start = loop.uptime();
  fadeTimer = loop.every(kFrameInterval, [this, view, from, target, start, duration, done] {
    // t is clamped, so the last tick lands exactly on target. For example, a fade from 0 to 1 over
    // 0.12 s reaches alpha 0.5 at 0.06 s.
    const double t = std::clamp((loop.uptime() - start) / duration, 0.0, 1.0);
    view->setAlpha(from + (target - from) * t);
    if (t < 1) return;
    // The timer is stopped before done runs, so the fade ends and done can act on the panel
    // without a tick still pending.
    fadeTimer.invalidate();
    if (done) done();
  });
}

WindowPeekPanel::WindowPeekPanel(platform::MainLoop& loop, const platform::Screens& screens,
                                 const platform::ScreenPlacementSlot& screenPlacement)
    : impl_(std::make_unique<Impl>(loop, screens, screenPlacement)) {}

WindowPeekPanel::~WindowPeekPanel() = default;

// Only the size and whether any screen exists are checked. Bounds of 1x1 or less yield nullopt,
// which makes show fall back to centredFrame.
std::optional<Rect> WindowPeekPanel::windowFrame(const Rect& bounds,
                                                 const std::vector<platform::ScreenInfo>& screens) {
  // Window-server and screen coordinates share the top-left origin here, so the place is the
  // window's own bounds.
  if (bounds.width > 1 && bounds.height > 1 && !screens.empty()) return bounds;
  return std::nullopt;
}

// Fits the largest box with the image's aspect inside 55% of the chosen area. For example, a
// 1000x800 area and a 1600x900 image (aspect 1.78) give 550x309.4 by width and 782.2x440 by
// height. Since 440 is not below 309.4, the width limits it: 550x309.4, centred.
Rect WindowPeekPanel::centredFrame(Size image, const std::optional<platform::ScreenInfo>& screen,
                                   const std::vector<platform::ScreenInfo>& screens) {
  Rect area;
  if (screen) {
    area = screen->visibleFrame;
  } else if (!screens.empty()) {
    area = screens.front().visibleFrame;
  }
  // The height is floored at 1 and the aspect at 0.01, so empty images never divide by zero.
  const double aspect = image.width / std::max(image.height, 1.0);
  const double byWidthW = kAreaFraction * area.width, byWidthH = byWidthW / std::max(aspect, 0.01);
  const double byHeightH = kAreaFraction * area.height, byHeightW = byHeightH * aspect;
  const bool heightLimited = byHeightH < byWidthH;
  const double width = heightLimited ? byHeightW : byWidthW;
  const double height = heightLimited ? byHeightH : byWidthH;
  // The origin is centred using the unrounded size; only the width and height go through
  // HUDMetrics::round.
  return {area.midX() - width / 2, area.midY() - height / 2, HUDMetrics::round(width),
          HUDMetrics::round(height)};
}

void WindowPeekPanel::show(const RGBAImage& image, const Rect& windowBounds,
                           std::optional<platform::ScreenInfo> screen) {
  Impl& d = *impl_;
  // The placement slot is read only here, on the first show. A placement that arrives later does
  // not move an existing window.
  if (!d.window) {
    auto view = std::make_unique<PeekView>();
    d.panel = view.get();
    d.window = std::make_unique<PanelWindow>(std::move(view), d.screenPlacement.placementIfAny(),
                                             qt::SimScreenLayer::kFloatingLevel);
  }
  d.panel->setImage(qt::toQImage(image));
  d.image = image;
  const auto screens = d.screens.screens();
  const Rect f = windowFrame(windowBounds, screens)
                     .value_or(centredFrame({image.pointWidth(), image.pointHeight()}, screen, screens));
  // Bumped before any fade starts, so a fade-out already under way finds a newer generation and
  // leaves the window shown.
  ++d.hideGeneration;
  const bool wasVisible = d.window->isVisible();
  d.frame = f;
  d.window->place(f);
  // Already visible: any fade-out is cancelled and alpha jumps to 1, with no second fade-in.
  if (wasVisible) {
    d.fade(1, 0, {});  // a fade-out under way is overridden at once
    return;
  }
  // Alpha is set to 0 before the window is shown, so its first paint is invisible, then it fades
  // in.
  d.panel->setAlpha(0);
  d.window->show();
  d.fade(1, kFadeDuration, {});
}

// Does nothing when the panel was never shown or is already hidden.
void WindowPeekPanel::hide() {
  Impl& d = *impl_;
  if (!d.window || !d.window->isVisible()) return;
  // The generation is captured now, so a show that happens before the fade ends leaves the window
  // visible.
  const std::uint64_t generation = d.hideGeneration;
  d.fade(0, kFadeDuration, [&d, generation] {
    // A show since the fade began keeps the panel.
    if (d.hideGeneration == generation && d.window) d.window->hide();
  });
}

// The zero-length fade cancels any running fade, so it can neither raise alpha nor fire a pending
// hide later. hideGeneration is left unchanged.
void WindowPeekPanel::hideImmediately() {
  Impl& d = *impl_;
  if (!d.window || !d.window->isVisible()) return;
  d.fade(0, 0, {});
  d.window->hide();
}

// Ignored before the first show, since there is no view yet. Frame, alpha and visibility stay as
// they are.
void WindowPeekPanel::setImage(const RGBAImage& image) {
  Impl& d = *impl_;
  if (!d.panel) return;
  d.panel->setImage(qt::toQImage(image));
  d.image = image;
}

const std::optional<RGBAImage>& WindowPeekPanel::image() const {
  return impl_->image;
}

bool WindowPeekPanel::isVisible() const {
  return impl_->window && impl_->window->isVisible();
}

// Reports 0 until the view exists.
double WindowPeekPanel::alpha() const {
  return impl_->panel ? impl_->panel->alpha() : 0;
}

std::optional<Rect> WindowPeekPanel::frame() const {
  return impl_->frame;
}

std::uint64_t WindowPeekPanel::hideGeneration() const {
  return impl_->hideGeneration;
}

}  // namespace velvix
