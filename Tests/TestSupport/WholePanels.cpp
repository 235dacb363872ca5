#include "TestSupport/WholePanels.hpp"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Platform/Qt/SimDesktopView.hpp"

namespace velvix::test {

namespace {

bool same(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 &&
         std::abs(qBlue(a) - qBlue(b)) <= 6;
}

}  // namespace

QImage pictureOf(qt::SimDesktopView& view) {
  QApplication::processEvents();
  return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int expectWholeButtons(qt::SimDesktopView& view, const QImage& beneath, const std::string& windowName,
                       const std::string& what) {
  auto* host = view.findChild<QGraphicsView*>(QString::fromStdString(windowName));
  EXPECT_TRUE(host && host->isVisible()) << what;
  if (!host || !host->isVisible()) return 0;
  QGraphicsProxyWidget* proxy = nullptr;
  for (QGraphicsItem* item : host->scene()->items())
    if (auto* p = dynamic_cast<QGraphicsProxyWidget*>(item); p && p->widget()) proxy = p;
  EXPECT_TRUE(proxy) << what;
  if (!proxy) return 0;
  // However often it lays itself out again (a style, a font or a focus that changes its parts).
  if (QLayout* layout = proxy->widget()->layout()) layout->invalidate();
  const QImage shown = pictureOf(view);
  const QRect panel(host->mapTo(&view, QPoint(0, 0)), host->size());
  int checked = 0;
  for (QPushButton* button : proxy->widget()->findChildren<QPushButton*>()) {
    // A button scrolled out of its view, wholly or in part, is not checked.
    if (!button->isVisibleTo(proxy->widget()) || button->visibleRegion().boundingRect() != button->rect())
      continue;
    ++checked;
    const std::string label = what + ", \"" + button->text().toStdString() + "\"";
    // As large as its label and its padding need: nothing of the label is cut off.
    EXPECT_GE(button->width(), button->sizeHint().width()) << label;
    EXPECT_GE(button->height(), button->sizeHint().height()) << label;
    // Where the window shows it: inside the panel.
    const QRectF inContent(button->mapTo(proxy->widget(), QPoint(0, 0)), button->size());
    const QRect place =
        host->mapFromScene(proxy->mapRectToScene(inContent)).boundingRect().translated(panel.topLeft());
    EXPECT_TRUE(panel.contains(place))
        << label << ": the button (" << place.x() << "," << place.y() << " " << place.width() << "x"
        << place.height() << ") outside the panel (" << panel.x() << "," << panel.y() << " " << panel.width()
        << "x" << panel.height() << ")";
    // Drawn there, to its very edges: the picture at its place is not what lies beneath.
    const QRect inside = place.adjusted(2, 2, -2, -2).intersected(shown.rect());
    int covered = 0, all = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x, ++all)
        covered += !same(shown.pixel(x, y), beneath.pixel(x, y));
    EXPECT_GT(all, 0) << label;
    EXPECT_GT(covered, all * 9 / 10) << label << ": " << covered << " of " << all << " pixels drawn";
    int bottomRow = 0;
    for (int x = inside.left(); x <= inside.right(); ++x)
      bottomRow += !same(shown.pixel(x, inside.bottom()), beneath.pixel(x, inside.bottom()));
    EXPECT_GT(bottomRow, inside.width() * 9 / 10) << label << ": its bottom edge";
  }
  return checked;
}

}  // namespace velvix::test
