/*
 * Builds a Dock preview card from three child widgets: a CardThumb filling the card, plus a close
 * button and a minimized badge in its top-right corner. The card's enter and leave events drive
 * setHovered(), which gives the thumb its hover border, shows or hides the close button and
 * reports the change to onHover. Clicks on the thumb and the close button go through
 * selectClicked() and closeClicked() to onSelect and onClose, each skipped when empty. The badge
 * has no click handler.
 */
#include "UI/Panels/PreviewCard.hpp"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include "Platform/Qt/QtImageConversion.hpp"
#include "UI/HUD/HUDSymbols.hpp"

namespace velvix {

namespace {

// The still, scaled to fit with its aspect kept, or the window symbol; its border follows the
// card's hover.
class CardThumb final : public QAbstractButton {
 public:
  CardThumb(QImage image, QWidget* parent) : QAbstractButton(parent), image_(std::move(image)) {
    setObjectName("thumb");
    setCursor(Qt::PointingHandCursor);
  }
  void setHighlighted(bool on) {
    highlighted_ = on;
    update();
  }
  bool hasImage() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF all(rect());
    QPainterPath shape;
    shape.addRoundedRect(all, PreviewCard::kThumbCornerRadius, PreviewCard::kThumbCornerRadius);
    p.save();
    p.setClipPath(shape);
    // The faint fill shows in the bands beside a still that does not fill the thumb, and behind
    // the placeholder symbol.
    p.fillRect(all, QColor(255, 255, 255, 14));
    if (!image_.isNull()) {
      // Fitting with the aspect kept, then centring, leaves bands. A 1600×900 still in a 200×150
      // thumb becomes 200×112.5, drawn 18.75 pixels from the top.
      const QSizeF fitted = QSizeF(image_.size()).scaled(all.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(all.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
    } else {
      HUDSymbols::paint(p, "macwindow", all, PreviewCard::kPlaceholderSymbolSize, HUDSymbols::Weight::regular,
                        QColor(255, 255, 255, 150));
    }
    // Restoring before the border drops the clip, so the stroke is not cut by the rounded shape.
    p.restore();
    const double width = highlighted_ ? PreviewCard::kHoverBorderWidth : PreviewCard::kBorderWidth;
    QPainterPath border;
    // Insetting by half the pen width, and shrinking the radius by the same, keeps the whole
    // stroke inside the thumb and concentric with its corners. At the hover width of 3, the inset
    // is 1.5 and the radius 4.5.
    border.addRoundedRect(all.adjusted(width / 2, width / 2, -width / 2, -width / 2),
                          PreviewCard::kThumbCornerRadius - width / 2,
                          PreviewCard::kThumbCornerRadius - width / 2);
    p.strokePath(border,
                 QPen(highlighted_ ? PreviewCard::hoverColour() : PreviewCard::separatorColour(), width));
  }

 private:
  QImage image_;
  bool highlighted_ = false;
};

// A round 18-point control with a white symbol on a translucent disc.
class RoundSymbol final : public QAbstractButton {
 public:
  RoundSymbol(const char* symbol, double symbolSize, QColor disc, QWidget* parent)
      : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize), disc_(disc) {
    resize(static_cast<int>(PreviewCard::kButtonSize), static_cast<int>(PreviewCard::kButtonSize));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(disc_);
    // The disc fills the whole widget, so the control is a circle of the widget's square size.
    p.drawEllipse(QRectF(rect()));
    HUDSymbols::paint(p, symbol_, QRectF(rect()), symbolSize_, HUDSymbols::Weight::bold, Qt::white);
  }

 private:
  const char* symbol_;
  double symbolSize_;
  QColor disc_;
};

QColor withAlpha(QColor colour, double alpha) {
  // Any alpha the colour had is replaced, not multiplied.
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace

QColor PreviewCard::separatorColour() {
  return QColor(255, 255, 255, 26);
}
QColor PreviewCard::hoverColour() {
  return QColor(10, 132, 255);
}

PreviewCard::PreviewCard(std::int64_t windowNumber, const std::optional<RGBAImage>& image, double width,
                         double height, const std::string& tooltip, bool isMinimized, QWidget* parent)
    : QWidget(parent), windowNumber_(windowNumber), isMinimizedWindow_(isMinimized) {
  // The window number in the object name gives each card in a panel its own name.
  setObjectName(QString("velvix.dock.card.%1").arg(windowNumber));
  resize(static_cast<int>(width), static_cast<int>(height));
  // WA_Hover has Qt deliver the enter and leave events that drive setHovered().
  setAttribute(Qt::WA_Hover);

  auto* thumb = new CardThumb(image ? qt::toQImage(*image) : QImage(), this);
  // The thumb covers the whole card. The close button and badge are created after it, so they
  // stack above it and take clicks within their squares.
  thumb->setGeometry(rect());
  thumb->setToolTip(QString::fromStdString(tooltip));
  connect(thumb, &QAbstractButton::clicked, this, [this] { selectClicked(); });
  thumb_ = thumb;

  const int side = static_cast<int>(kButtonSize);
  // For a 200-wide card, the close button's left edge is 200 − 5 − 18 = 177 and the badge's is 177
  // − 6 − 18 = 153, both 5 from the top.
  const int closeX = static_cast<int>(width - kCloseInset - kButtonSize);
  auto* close =
      new RoundSymbol("xmark", kCloseSymbolSize, withAlpha(QColor(255, 69, 58), kCloseOpacity), this);
  close->setObjectName("close");
  close->setGeometry(closeX, static_cast<int>(kCloseInset), side, side);
  close->setToolTip("Close window");
  close->setAccessibleName("Close");
  close->setCursor(Qt::PointingHandCursor);
  close->hide();
  connect(close, &QAbstractButton::clicked, this, [this] { closeClicked(); });
  closeButton_ = close;

  // A badge, not a control: clicking it does nothing, pointing at it tells what it means.
  auto* badge = new RoundSymbol("minus", kBadgeSymbolSize, withAlpha(Qt::black, kBadgeOpacity), this);
  badge->setObjectName("minimizedBadge");
  badge->setGeometry(closeX - static_cast<int>(kBadgeGap) - side, static_cast<int>(kCloseInset), side, side);
  badge->setToolTip("Minimized");
  badge->setAccessibleName("Minimized");
  // Fixed at construction; nothing here changes the badge afterwards.
  badge->setVisible(isMinimized);
  minimizedBadge_ = badge;
}

void PreviewCard::enterEvent(QEnterEvent*) {
  setHovered(true);
}
void PreviewCard::leaveEvent(QEvent*) {
  setHovered(false);
}

void PreviewCard::setHovered(bool hovered) {
  hovered_ = hovered;
  // thumb_ always holds the CardThumb made in the constructor, which is what the downcast depends
  // on.
  static_cast<CardThumb*>(thumb_)->setHighlighted(hovered);
  closeButton_->setVisible(hovered);
  if (onHover) onHover(hovered);
}

void PreviewCard::selectClicked() {
  if (onSelect) onSelect();
}

void PreviewCard::closeClicked() {
  if (onClose) onClose();
}

}  // namespace velvix
