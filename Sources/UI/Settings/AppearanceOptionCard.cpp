/*
 * A whole-card button for one appearance option. The constructor loads the carried image by name;
 * only when none loads does it adopt the fallback widget as a child, and otherwise it deletes that
 * widget. sizeHint fixes the height, resizeEvent fits the fallback into the picture rect with a
 * rounded mask, and paintEvent draws the tint, the picture, the mark and the text. A click only
 * calls onSelect; the selected state changes only through setSelected.
 */
#include "UI/Settings/AppearanceOptionCard.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Platform/AppResources.hpp"
#include "UI/Settings/SettingsStyle.hpp"

namespace velvix {
namespace {

constexpr double kPictureRadius = 9;
constexpr double kCardRadius = 12;
constexpr int kMarkSize = 14;
// The text starts 8 points right of the check mark.
constexpr int kTextLeft = kMarkSize + 8;

// Tries .png, then .jpg. A path that exists but fails to decode falls through to the next
// extension. If none works the result is a null image, which makes the constructor use the
// fallback.
QImage carriedImage(const platform::AppResources& resources, const std::string& name) {
  for (const char* extension : {".png", ".jpg"})
    if (auto path = resources.path(name + extension)) {
      QImage image(QString::fromStdString(path->string()));
      if (!image.isNull()) return image;
    }
  return {};
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

AppearanceOptionCard::AppearanceOptionCard(const std::string& title, const std::string& subtitle,
                                           const std::string& imageName,
                                           const platform::AppResources& resources, QWidget* fallback,
                                           QWidget* parent)
    : QAbstractButton(parent),
      title_(title),
      subtitle_(subtitle),
      image_(carriedImage(resources, imageName)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The fallback is reparented, so the card owns it. It is made mouse-transparent so clicks over
  // the picture still reach the button.
  if (image_.isNull() && fallback) {
    fallback_ = fallback;
    fallback_->setParent(this);
    fallback_->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else {
    // Ownership of fallback was handed over, so an unused one is deleted here. A null fallback
    // makes this a no-op.
    delete fallback;
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onSelect) onSelect();
  });
  // The height is fixed to the hint. With the Expanding/Fixed policy, the card can grow only in
  // width.
  setFixedHeight(sizeHint().height());
}

QSize AppearanceOptionCard::sizeHint() const {
  const QFontMetricsF title(SettingsStyle::font(13, QFont::DemiBold));
  const QFontMetricsF subtitle(SettingsStyle::font(11));
  // Room for a subtitle of two lines.
  const int text = static_cast<int>(title.height() + 2 * subtitle.lineSpacing() + 2);
  // Vertically: 8 pad, 96 picture, 10 gap, the text, 8 pad. The 240 width is only a hint, since
  // the width expands.
  return {240, kPad + kPictureHeight + 10 + text + kPad};
}

void AppearanceOptionCard::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QRect AppearanceOptionCard::pictureRect() const {
  return {kPad, kPad, width() - 2 * kPad, kPictureHeight};
}

void AppearanceOptionCard::resizeEvent(QResizeEvent*) {
  if (!fallback_) return;
  const QRect picture = pictureRect();
  fallback_->setGeometry(picture);
  // The mask path is in the fallback's own coordinates (origin 0,0), not the card's. Its corners
  // come from a polygon, so they are not antialiased.
  QPainterPath clip = roundedPath(QRectF(0, 0, picture.width(), picture.height()), kPictureRadius);
  fallback_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

void AppearanceOptionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
  const QColor accent = SettingsStyle::accent();
  // The 1-point inset keeps the 2-point accent outline inside the widget instead of clipped at its
  // edge.
  const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (selected_) {
    QColor tint = accent;
    tint.setAlphaF(0.10f);
    painter.fillPath(roundedPath(card, kCardRadius), tint);
    painter.setPen(QPen(accent, 2));
    painter.drawPath(roundedPath(card, kCardRadius));
  }

  const QRectF picture(pictureRect());
  if (!image_.isNull()) {
    painter.save();
    painter.setClipPath(roundedPath(picture, kPictureRadius));
    // The larger scale makes the image cover the rect, and the clip crops the overflow. For
    // example, a 224x96 picture and a 448x300 image give scales 0.5 and 0.32. At 0.5 the image is
    // 224x150, centred, with 27 points cropped above and below.
    const double scale = std::max(picture.width() / image_.width(), picture.height() / image_.height());
    const QSizeF size(image_.width() * scale, image_.height() * scale);
    painter.drawImage(QRectF(picture.center() - QPointF(size.width() / 2, size.height() / 2), size), image_);
    painter.restore();
  }
  QColor outline = SettingsStyle::primary();
  outline.setAlphaF(0.12f);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(roundedPath(picture.adjusted(0.5, 0.5, -0.5, -0.5), kPictureRadius));

  // The check mark (or the empty circle), then the title and the subtitle beside it.
  const double top = picture.bottom() + 10;
  const QRectF mark(kPad, top + 1, kMarkSize, kMarkSize);
  if (selected_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(mark);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = mark.center();
    // Three points relative to the mark's centre form the tick.
    painter.drawPolyline(QPolygonF({c + QPointF(-3.2, 0.2), c + QPointF(-0.8, 2.6), c + QPointF(3.4, -2.4)}));
  } else {
    painter.setPen(QPen(SettingsStyle::secondary(), 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark.adjusted(0.7, 0.7, -0.7, -0.7));
  }
  const QFont titleFont = SettingsStyle::font(13, QFont::DemiBold);
  const QFontMetricsF titleMetrics(titleFont);
  const double textX = kPad + kTextLeft;
  const double textWidth = width() - textX - kPad;
  painter.setFont(titleFont);
  painter.setPen(SettingsStyle::primary());
  painter.drawText(QRectF(textX, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(title_));
  painter.setFont(SettingsStyle::font(11));
  painter.setPen(SettingsStyle::secondary());
  // The subtitle runs from just below the title to the card's bottom, with word wrap. sizeHint
  // leaves room for two lines.
  painter.drawText(QRectF(textX, top + titleMetrics.height() + 1, textWidth, height() - top),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(subtitle_));
}

}  // namespace velvix
