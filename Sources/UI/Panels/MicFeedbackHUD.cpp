/*
 * Builds and animates the microphone square. show() records the state, makes the panel on first
 * use, centres it on a screen, and starts both the spring bounce and a delayed fade-out, each
 * driven by a main-loop timer at 60 frames a second. Impl holds all the shared state: the panel
 * and its two child views, the model the view paints from, the alpha, and the show generation that
 * lets a stale fade-out know a newer show overtook it. MicFeedbackView only reads the model and
 * draws, while bounce() writes model.scale and calls update() to repaint. placement() is a static
 * function of screens and pointer alone, with no window involved.
 */
#include "UI/Panels/MicFeedbackHUD.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "Platform/DesktopPicture.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "UI/Glass/FrostBackdrop.hpp"
#include "UI/Windows/PanelWindow.hpp"

namespace velvix {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// At 1.2 s the spring's envelope is about e^-14.5, some 5e-7 of the starting offset, so snapping
// to 1.0 there cannot be seen.
constexpr double kBounceLength = 1.2;  // the spring has settled well before this
const QColor kSystemRed(255, 69, 58);  // of the dark appearance
const QColor kPrimary(255, 255, 255, 235);

// What the view shows: the state and the bounce, which each show restarts.
struct MicFeedbackModel {
  bool muted = false;
  int pulse = 0;
  // Multiplies all of the view's painting: 1.0 is the rest size, and kBounceFrom is the size at
  // the start of each show.
  double scale = 1.0;
};

// The microphone symbol (filled), with a slash through it when muted, in a 72-point square.
void drawMicrophone(QPainter& p, const QRectF& box, bool muted, const QColor& colour) {
  // Every coordinate is in a 72-unit grid scaled by u, so a 72-pixel box gives u = 1, and a
  // 36-pixel box halves every length and stroke width.
  const double u = box.width() / 72.0;
  const QPointF c = box.center();
  QPainterPath body;
  body.addRoundedRect(QRectF(c.x() - 11 * u, box.top() + 8 * u, 22 * u, 36 * u), 11 * u, 11 * u);
  QPainterPath cradle;
  // The cradle is the lower half of an ellipse. Qt angles run counter-clockwise from 3 o'clock, so
  // starting at 180° and sweeping 180° goes from 9 o'clock through the bottom to 3 o'clock. The
  // ellipse's bottom, at 14 + 38 = 52 units, is where the stem starts.
  cradle.arcMoveTo(QRectF(c.x() - 18 * u, box.top() + 14 * u, 36 * u, 38 * u), 180);
  cradle.arcTo(QRectF(c.x() - 18 * u, box.top() + 14 * u, 36 * u, 38 * u), 180, 180);
  cradle.moveTo(c.x(), box.top() + 52 * u);
  cradle.lineTo(c.x(), box.top() + 61 * u);
  cradle.moveTo(c.x() - 10 * u, box.top() + 62 * u);
  cradle.lineTo(c.x() + 10 * u, box.top() + 62 * u);
  p.save();
  if (muted) {
    // The slash cuts a gap through the symbol, as the system's slashed symbols do.
    QPainterPath gap;
    const QLineF slash(c.x() - 22 * u, box.top() + 10 * u, c.x() + 22 * u, box.top() + 64 * u);
    QPainterPathStroker stroker;
    stroker.setWidth(12 * u);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath line;
    line.moveTo(slash.p1());
    line.lineTo(slash.p2());
    QPainterPath keep;
    // The kept area is the box grown by its own size on every side, so only the slash's band is
    // cut away, never the round caps near the box's edges.
    keep.addRect(box.adjusted(-box.width(), -box.height(), box.width(), box.height()));
    // Subtracting the 12-unit-wide stroke leaves a clear band, and the 5-unit slash drawn after
    // restore() sits inside it with empty space on each side.
    p.setClipPath(keep.subtracted(stroker.createStroke(line)));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(body);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, 5 * u, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(cradle);
  // Restoring here drops the clip, so the slash drawn below is not cut away by its own gap.
  p.restore();
  if (muted) {
    p.setPen(QPen(colour, 5 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QLineF(c.x() - 20 * u, box.top() + 12 * u, c.x() + 20 * u, box.top() + 62 * u));
  }
}

// The symbol over the text, scaled about the square's centre by the bounce.
class MicFeedbackView final : public QWidget {
 public:
  MicFeedbackView(const MicFeedbackModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    // Translating to the centre, scaling and translating back makes a scale of 0.72 shrink
    // everything towards the widget's centre rather than its top-left corner.
    p.scale(model_.scale, model_.scale);
    p.translate(-centre);
    const QColor colour = model_.muted ? kSystemRed : kPrimary;
    // The symbol (72), a gap of 8 and an 18-pixel text line stack to 98 pixels, centred. In the
    // 170 square the centre is 85, so the symbol spans 36 to 108 and the text starts at 116.
    const double top = centre.y() - (72 + 8 + 18) / 2.0;
    drawMicrophone(p, QRectF(centre.x() - 36, top, 72, 72), model_.muted, colour);
    QFont font;
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(kPrimary);
    p.drawText(QRectF(0, top + 80, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               model_.muted ? MicFeedbackHUD::kMutedText : MicFeedbackHUD::kUnmutedText);
  }

 private:
  // A reference to Impl's model, so the values that show() and bounce() write appear at the next
  // update().
  const MicFeedbackModel& model_;
};

}  // namespace

struct MicFeedbackHUD::Impl {
  Impl(platform::MainLoop& loop, const platform::Screens& screens,
       const platform::AccessibilityDisplay& accessibilityDisplay,
       const platform::DesktopPicture* desktopPicture, const platform::ScreenPlacementSlot& screenPlacement)
      : loop(loop),
        screens(screens),
        accessibilityDisplay(accessibilityDisplay),
        desktopPicture(desktopPicture),
        screenPlacement(screenPlacement) {}
  // Makes the panel, frost and view once and returns at once afterwards. place() and show() rely
  // on panel, frostView and hostingView being set after it.
  void ensurePanel();
  // Puts the square in the middle of the screen under the pointer; with no screen it stays where
  // it was.
  void place();
  void setAlpha(double value);
  void fade(double target, double duration, std::function<void()> done);
  void bounce();

  platform::MainLoop& loop;
  const platform::Screens& screens;
  const platform::AccessibilityDisplay& accessibilityDisplay;
  const platform::DesktopPicture* desktopPicture;
  const platform::ScreenPlacementSlot& screenPlacement;
  std::unique_ptr<PanelWindow> panel;
  FrostBackdropView* frostView = nullptr;
  FrostBackdropView::Fade* frostFade = nullptr;
  std::string frostFadeKey;
  MicFeedbackView* hostingView = nullptr;
  MicFeedbackModel model;
  // The state passed to the last show(), empty until the first one.
  std::optional<bool> shown;
  // The last rect placed. It keeps its old value when placement finds no screen.
  std::optional<Rect> frame;
  // Kept here as well as on the window, so alpha() and snapshot() report it even where no window
  // opacity is set.
  double alpha = 0;
  bool visible = false;
  // Raised by each show(); a fade-out's completion compares the value it captured with this one.
  std::uint64_t showGeneration = 0;
  platform::Timer hideWork;
  platform::Timer fadeTimer;
  platform::Timer bounceTimer;
  platform::NotificationCenter::Observation displays;
};

void MicFeedbackHUD::Impl::place() {
  auto f = placement(screens.screens(), screens.pointerLocation());
  // With no screens, the panel, frame and backdrop all keep what they had.
  if (!f) return;
  frame = f;
  panel->place(*f);
  // The children are laid out in the panel's own coordinates, at 170 by 170, whatever origin the
  // frame gives the window.
  const QRect all(0, 0, static_cast<int>(kSide), static_cast<int>(kSide));
  frostView->setGeometry(all);
  frostView->setCornerRadius(kCornerRadius);
  if (desktopPicture) {
    // The desktop beneath is taken again on each placement, since the square moves with the
    // pointer's screen. When no picture comes back, the backdrop is cleared to a null image rather
    // than keeping the old spot's picture.
    auto picture = desktopPicture->beneath(*f, FrostBackdrop::kBackdropPixelsAPoint);
    frostView->setBackdrop(picture ? qt::toQImage(*picture) : QImage());
  }
  hostingView->setGeometry(all);
  FrostBackdrop::resize(*frostFade, kSide, kSide, kCornerRadius, frostFadeKey);
}

void MicFeedbackHUD::Impl::ensurePanel() {
  if (panel) return;
  auto content =
      std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                             Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  content->setObjectName(kPanelName);
  content->setAttribute(Qt::WA_TranslucentBackground);
  content->setAttribute(Qt::WA_ShowWithoutActivating);
  content->resize(static_cast<int>(kSide), static_cast<int>(kSide));
  QWidget* root = content.get();
  panel = std::make_unique<PanelWindow>(std::move(content), screenPlacement.placementIfAny(),
                                        qt::SimScreenLayer::kFloatingLevel);
  // The frost is created before the hosting view, and Qt stacks later siblings above earlier ones,
  // so the symbol and text paint over the frost.
  const auto made = FrostBackdrop::make(accessibilityDisplay, root);
  frostView = made.view;
  frostFade = made.fade;
  hostingView = new MicFeedbackView(model, root);
  frostView->show();
  hostingView->show();
}

void MicFeedbackHUD::Impl::setAlpha(double value) {
  alpha = value;
  // Offscreen there is no window to fade (and the platform says so on every call).
  if (panel && QGuiApplication::platformName() != "offscreen") panel->window().setWindowOpacity(value);
}

void MicFeedbackHUD::Impl::fade(double target, double duration, std::function<void()> done) {
  // Stopping the running fade first means any new fade, including the instant one in show(),
  // cancels an older fade-out before it reaches its done callback.
  fadeTimer.invalidate();
  // Starting from the current alpha lets a fade that begins mid-way carry on from there instead of
  // jumping.
  const double from = alpha, start = loop.uptime();
  // A zero or negative duration sets the target at once and calls done synchronously, inside
  // fade().
  if (duration <= 0) {
    setAlpha(target);
    if (done) done();
    return;
  }
  fadeTimer = loop.every(kFrameInterval, [this, from, target, start, duration, done] {
    // Linear in time. Fading from 1 to 0 over 0.25 s, a tick at 0.1 s gives t = 0.4 and alpha 0.6.
    // The clamp keeps a late tick from going past the target.
    const double t = std::clamp((loop.uptime() - start) / duration, 0.0, 1.0);
    setAlpha(from + (target - from) * t);
    if (t < 1) return;
    // The timer stops before done runs, so done finds no fade in progress.
    fadeTimer.invalidate();
    if (done) done();
  });
}

void MicFeedbackHUD::Impl::bounce() {
  const double start = loop.uptime();
  // Setting the start scale and repainting before the first tick shows the shrunken symbol at
  // once, not one frame later.
  model.scale = kBounceFrom;
  hostingView->update();
  bounceTimer = loop.every(kFrameInterval, [this, start] {
    const double t = loop.uptime() - start;
    model.scale = t >= kBounceLength ? 1.0 : bounceScale(t);
    hostingView->update();
    if (t >= kBounceLength) bounceTimer.invalidate();
  });
}

MicFeedbackHUD::MicFeedbackHUD(platform::MainLoop& loop, const platform::Screens& screens,
                               const platform::AccessibilityDisplay& accessibilityDisplay,
                               const platform::DesktopPicture* desktopPicture,
                               const platform::ScreenPlacementSlot& screenPlacement)
    : impl_(std::make_unique<Impl>(loop, screens, accessibilityDisplay, desktopPicture, screenPlacement)) {
  // A display that came or went while the square shows: it moves to the middle of a screen
  // that is there.
  impl_->displays = screens.observeChanges([d = impl_.get()] {
    if (d->visible) d->place();
  });
}

MicFeedbackHUD::~MicFeedbackHUD() = default;

// With the header's values, omega = 2π/0.26 ≈ 24.17 and damped ≈ 20.93 per second. At t = 0 the
// result is 1 − 0.28 = 0.72. At t ≈ 0.15 s, where damped·t = π, it overshoots to about 1 +
// 0.28·0.163 ≈ 1.046. zeta must stay below 1, or the square root is taken of a negative number.
double MicFeedbackHUD::bounceScale(double t) {
  // An under-damped spring released at kBounceFrom towards 1.0.
  const double omega = 2 * M_PI / kSpringResponse, zeta = kSpringDamping;
  const double damped = omega * std::sqrt(1 - zeta * zeta);
  const double envelope = std::exp(-zeta * omega * t);
  return 1.0 - (1.0 - kBounceFrom) * envelope *
                   (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

std::optional<Rect> MicFeedbackHUD::placement(const std::vector<platform::ScreenInfo>& screens,
                                              Point pointer) {
  if (screens.empty()) return std::nullopt;
  const platform::ScreenInfo* chosen = &screens.front();
  // The first screen whose frame holds the pointer wins; if none does, the first screen is kept.
  for (const auto& screen : screens)
    if (screen.frame.contains(pointer)) {
      chosen = &screen;
      break;
    }
  // A screen framed at 0,0 and sized 1440 by 900 gives an origin of (720 − 85, 450 − 85) = (635,
  // 365).
  return Rect{chosen->frame.midX() - kSide / 2, chosen->frame.midY() - kSide / 2, kSide, kSide};
}

void MicFeedbackHUD::show(bool muted) {
  Impl& d = *impl_;
  d.model.muted = muted;
  d.shown = muted;
  // Raised first, so the fade-out callback scheduled below captures this show's number.
  const std::uint64_t generation = ++d.showGeneration;
  // place() uses the panel and views, so the panel must exist first. Placing before panel->show()
  // makes the window appear at its new spot.
  d.ensurePanel();
  d.place();
  FrostBackdrop::tune(d.frostView);
  d.panel->show();
  d.visible = true;
  ++d.model.pulse;
  d.bounce();
  // This instant fade to full opacity also stops any fade-out from an earlier show that is still
  // running.
  d.fade(1.0, 0, nullptr);
  // Hiding starts 0.9 s after this show and the fade takes 0.25 s, so an unrepeated show is gone
  // 1.15 s later.
  d.hideWork = d.loop.after(kHideDelay, [&d, generation] {
    d.fade(0.0, kFadeDuration, [&d, generation] {
      // A newer show keeps its square.
      if (d.showGeneration != generation) return;
      d.panel->hide();
      d.visible = false;
    });
  });
}

std::optional<bool> MicFeedbackHUD::lastShown() const {
  return impl_->shown;
}
bool MicFeedbackHUD::isVisible() const {
  return impl_->visible;
}
double MicFeedbackHUD::alpha() const {
  return impl_->alpha;
}
double MicFeedbackHUD::scale() const {
  return impl_->model.scale;
}
std::optional<Rect> MicFeedbackHUD::frame() const {
  return impl_->frame;
}
std::uint64_t MicFeedbackHUD::showGeneration() const {
  return impl_->showGeneration;
}

std::optional<RGBAImage> MicFeedbackHUD::snapshot(double pixelsPerPoint) const {
  const Impl& d = *impl_;
  if (!d.panel) return std::nullopt;
  // At the default of 2 pixels a point this is lround(170 × 2) = 340.
  const int side = static_cast<int>(std::lround(kSide * pixelsPerPoint));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    // Painter opacity reproduces the current alpha in the image, whatever the window itself shows.
    p.setOpacity(d.alpha);
    d.panel->render(p, QRectF(0, 0, side, side));
  }
  return qt::fromQImage(image);
}

}  // namespace velvix
