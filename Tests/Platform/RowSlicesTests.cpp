#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Platform/Qt/RowSlices.hpp"
#include "TestSupport/QtTestApplication.hpp"

namespace velvix {
namespace {

// Outlines and rings are drawn with this brush for speed alone: their pixels must stay those of
// the plain colour, at any alpha, scale and width, stroked or filled.
TEST(RowSlices, ABrushBlendedInPlacePaintsThePixelsOfItsPlainColour) {
  test::ensureQtApplication();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(5.3, 6.1, 40.2, 35.7), 7, 7);
  for (const QColor& colour : {QColor(255, 255, 255, 70), QColor(0, 0, 0, 1), QColor(250, 30, 60, 255)})
    for (double scale : {1.0, 1.5, 2.0}) {
      QImage plain(110, 110, QImage::Format_ARGB32_Premultiplied);
      plain.fill(QColor(40, 90, 160, 200));
      QImage blended = plain.copy();
      for (QImage* image : {&plain, &blended}) {
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QBrush brush = image == &plain ? QBrush(colour) : qt::brushBlendedInPlace(colour);
        p.strokePath(shape, QPen(brush, 1.5 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillRect(QRectF(1.5, 2.25, 20, 30), brush);
      }
      EXPECT_EQ(plain, blended) << colour.name(QColor::HexArgb).toStdString() << " at " << scale;
    }
}

}  // namespace
}  // namespace velvix
