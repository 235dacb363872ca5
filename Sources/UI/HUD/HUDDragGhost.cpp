/*
 * Measures and paints the label that follows a dragged tab. frame() sizes it from the padded icon
 * plus the title's width, capped so the whole label keeps within kMaximumWidth, and centres it on
 * the pointer. paint() draws in order a shadow, frost, the icon, the elided title and a border
 * that is green when accepted.
 */
#include "UI/HUD/HUDDragGhost.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "UI/Glass/FrostedMaterial.hpp"
#include "UI/HUD/SoftShadow.hpp"

namespace velvix {

namespace {

QFont ghostFont() {
  QFont font;
  font.setPixelSize(static_cast<int>(HUDDragGhost::kFontSize));
  font.setWeight(QFont::Medium);
  return font;
}

}  // namespace

double HUDDragGhost::titleWidth() const {
  const double natural = QFontMetricsF(ghostFont()).horizontalAdvance(QString::fromStdString(item.title));
  // The title's share of kMaximumWidth: 220 − 2·9 − 18 − 6 = 178 points, so a longer title is cut
  // there and elided when painted.
  const double room = kMaximumWidth - 2 * kHorizontalPadding - kIconSize - kSpacing;
  return std::min(std::ceil(natural), room);
}

Rect HUDDragGhost::frame(Point centre) const {
  const double width = 2 * kHorizontalPadding + kIconSize + kSpacing + titleWidth();
  // Tall enough for whichever is taller, the icon or one line of text, plus padding above and
  // below.
  const double height = 2 * kVerticalPadding + std::max(kIconSize, QFontMetricsF(ghostFont()).height());
  return {centre.x - width / 2, centre.y - height / 2, width, height};
}

void HUDDragGhost::paint(QPainter& painter, Point centre, bool reduceTransparency) const {
  const Rect f = frame(centre);
  const QRectF rect(f.x, f.y, f.width, f.height);
  QPainterPath shape;
  shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
  // Set before the shadow so that the shadow, the glass and the border all share the same slight
  // transparency.
  painter.setOpacity(kOpacity);
  paintSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.35f), 8, {0, 3});
  // The inner save keeps the clip to the fill, icon and title. The border stroked after the
  // restore then shows its full width instead of only the inside half.
  painter.save();
  painter.setClipPath(shape);
  FrostedMaterial(GlassMaterial::thick).paint(painter, rect, reduceTransparency);
  const QRectF icon(rect.left() + kHorizontalPadding, rect.center().y() - kIconSize / 2, kIconSize,
                    kIconSize);
  if (!appIcon.isNull()) painter.drawImage(icon, appIcon);
  painter.setFont(ghostFont());
  painter.setPen(Qt::white);
  const QRectF text(icon.right() + kSpacing, rect.top(), titleWidth(), rect.height());
  // Elides with ghostFont, the font titleWidth measured with, so a capped title ends in an
  // ellipsis inside the measured width.
  const QString title = QFontMetricsF(painter.font())
                            .elidedText(QString::fromStdString(item.title), Qt::ElideRight, text.width());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  painter.restore();
  if (accepted) {
    painter.strokePath(shape, QPen(QColor::fromRgbF(48 / 255.f, 209 / 255.f, 88 / 255.f, 0.9f), 2));
  } else {
    painter.strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1));
  }
  painter.restore();
}

}  // namespace velvix
