/*
 * Checks the bridge between the program's RGBAImage and QImage in both directions. It covers
 * whether pixels are shared or copied, the pixel format and the device pixel ratio. It also checks
 * that byte-order swaps agree with Qt's own converter.
 */
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "Platform/Qt/QtImageConversion.hpp"
#include "TestSupport/QtTestApplication.hpp"

namespace velvix {
namespace {

TEST(QtImageConversion, AQImageReadsTheImagesOwnPixelsAndKeepsThemAlive) {
  test::ensureQtApplication();
  QImage wrapped;
  const std::uint8_t* pixels = nullptr;
  {
    auto image = RGBAImage::filled(4, 2, {0, 128, 0, 128}, 2.0);
    pixels = image.bits();
    wrapped = qt::toQImage(image);
  }
  EXPECT_EQ(wrapped.constBits(), pixels);
  EXPECT_EQ(wrapped.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_DOUBLE_EQ(wrapped.devicePixelRatio(), 2.0);
  // The stored premultiplied pixel {0, 128, 0, 128} reads back unpremultiplied: green 128 × 255 /
  // 128 = 255, alpha 128.
  EXPECT_EQ(wrapped.pixelColor(1, 1), QColor(0, 255, 0, 128));

  // Painting into a copy never reaches the shared, immutable pixels.
  auto original = RGBAImage::filled(4, 2, {0, 0, 255, 255});
  // Painting detaches the QImage, so the fill lands in its own copy.
  QImage canvas = qt::toQImage(original);
  QPainter(&canvas).fillRect(0, 0, 4, 2, Qt::red);
  EXPECT_EQ(original.pixel(0, 0), (RGBAPixel{0, 0, 255, 255}));
  EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::red));
}

TEST(QtImageConversion, AnyQImageBecomesAnRGBAImageWithItsScale) {
  test::ensureQtApplication();
  QImage argb(3, 3, QImage::Format_ARGB32);
  argb.fill(QColor(255, 255, 255, 51));
  argb.setDevicePixelRatio(3.0);
  auto image = qt::fromQImage(argb);
  ASSERT_TRUE(image);
  // White at alpha 51 premultiplies to 255 × 51 / 255 = 51 in every channel.
  EXPECT_EQ(image->pixel(2, 2), (RGBAPixel{51, 51, 51, 51}));
  // Three pixels at a ratio of 3 give a width of one point.
  EXPECT_DOUBLE_EQ(image->pointWidth(), 1.0);
  EXPECT_FALSE(qt::fromQImage(QImage()));

  QImage same(2, 2, QImage::Format_RGBA8888_Premultiplied);
  same.fill(Qt::black);
  // Input already in the target format is shared, not converted.
  EXPECT_EQ(qt::fromQImage(same)->bits(), same.constBits());  // no conversion, no copy
}

// Between the two premultiplied byte orders the pixels come out as Qt's own converter gives them,
// from a part of a larger picture (rows longer than the pixels) and at the picture's scale.
TEST(QtImageConversion, SwappingTheByteOrderGivesQtsOwnPixels) {
  test::ensureQtApplication();
  QImage whole(37, 5, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x) {
      const int alpha = (x * 7 + y * 31) % 256;
      whole.setPixelColor(x, y, QColor::fromRgb(x * 5 % 256, y * 40 % 256, (x + y) * 3 % 256, alpha));
    }
  // This view starts at row 1, pixel 3, and is 29 × 3 pixels. It keeps the whole image's 37-pixel
  // row stride, so each row has 8 pixels past its end.
  const QImage part(whole.constScanLine(1) + 4 * 3, 29, 3, whole.bytesPerLine(),
                    QImage::Format_RGBA8888_Premultiplied);
  for (const QImage& rgba : {whole, part}) {
    QImage scaled = rgba;
    scaled.setDevicePixelRatio(2.0);
    const QImage argb = qt::convertedTo(scaled, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(argb, scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_DOUBLE_EQ(argb.devicePixelRatio(), 2.0);
    // Converting back must reproduce the scaled source exactly, ratio included.
    EXPECT_EQ(qt::convertedTo(argb, QImage::Format_RGBA8888_Premultiplied), scaled);
  }
}

}  // namespace
}  // namespace velvix
