#include <gtest/gtest.h>
#include <QColor>
#include <QImage>

#include "Platform/Qt/RecycledImage.hpp"

namespace velvix::qt {
namespace {

// A panel's picture taking a new size is made in the memory it had, unless a copy of it is held
// elsewhere: that copy keeps its own pixels. A picture much smaller than the memory gets new memory
// rather than keeping the large one resident.
TEST(RecycledImage, ANewSizeUsesTheMemoryHeldButNeverUnderACopyHeldElsewhere) {
  RecycledImage picture;
  QImage& first = picture.reshape(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(first.isNull());
  first.fill(Qt::red);
  const uchar* memory = first.constBits();
  EXPECT_EQ(picture.capacity(), 400u * 300 * 4 * 5 / 4);

  QImage& grown = picture.reshape(QSize(410, 320), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(grown.constBits(), memory);  // within the room taken
  EXPECT_EQ(grown.size(), QSize(410, 320));
  EXPECT_EQ(grown.bytesPerLine(), 410 * 4);

  grown.fill(Qt::blue);
  const QImage held = grown;  // drawn elsewhere, still in use
  QImage& again = picture.reshape(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
  again.fill(Qt::green);
  EXPECT_NE(again.constBits(), held.constBits());
  EXPECT_EQ(held.pixelColor(409, 319), QColor(Qt::blue));
  EXPECT_EQ(again.pixelColor(399, 299), QColor(Qt::green));

  EXPECT_EQ(&picture.reshape(QSize(400, 300), QImage::Format_ARGB32_Premultiplied), &again);
  EXPECT_EQ(again.pixelColor(0, 0), QColor(Qt::green));  // the same size keeps its pixels

  const std::size_t large = picture.capacity();
  QImage& small = picture.reshape(QSize(40, 30), QImage::Format_Alpha8);
  EXPECT_LT(picture.capacity(), large / 4);
  EXPECT_EQ(small.format(), QImage::Format_Alpha8);
  EXPECT_EQ(small.bytesPerLine(), 40);
  picture.release();
  EXPECT_TRUE(picture.image().isNull());
  EXPECT_EQ(picture.capacity(), 0u);
}

}  // namespace
}  // namespace velvix::qt
