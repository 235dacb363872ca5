#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "Platform/Simulated/SimAccessibilityDisplay.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/Screenshots.hpp"
#include "UI/Glass/BackdropBlur.hpp"
#include "UI/Glass/FrostBackdrop.hpp"

namespace velvix {
namespace {

int alphaAt(const RGBAImage& mask, int x, int y) {
  return mask.pixel(x, y).a;
}

class FrostBackdropTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureQtApplication(); }

  // A backdrop laid out as the HUD panel does: sized, corner radius set, fade mask resized.
  std::unique_ptr<FrostBackdropView> laidOut(int width, int height, double radius) {
    auto made = FrostBackdrop::make(accessibility);
    std::unique_ptr<FrostBackdropView> view(made.view);
    view->resize(width, height);
    view->setCornerRadius(radius);
    FrostBackdrop::resize(*made.fade, width, height, radius, key);
    return view;
  }

  sim::SimAccessibilityDisplay accessibility;
  std::string key;
};

// The blur keeps a plain colour as it is, in both byte orders a picture beneath comes in, and
// spreads an edge evenly to both sides.
TEST_F(FrostBackdropTest, TheBlurKeepsAPlainColourAndSpreadsAnEdge) {
  for (const auto format : {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied}) {
    QImage plain(120, 60, format);
    plain.fill(QColor(200, 120, 40));
    const QImage blurred = BackdropBlur::frosted(plain, 11, 1.0);
    ASSERT_FALSE(blurred.isNull());
    EXPECT_EQ(blurred.pixelColor(blurred.width() / 2, blurred.height() / 2), QColor(200, 120, 40)) << format;

    QImage halves = plain.copy();
    for (int y = 0; y < halves.height(); ++y)
      for (int x = 60; x < halves.width(); ++x) halves.setPixelColor(x, y, QColor(0, 0, 255));
    const QImage edge = BackdropBlur::frosted(halves, 11, 1.0);
    const int middle = edge.width() / 2, row = edge.height() / 2;
    const QColor left = edge.pixelColor(middle - 1, row), right = edge.pixelColor(middle, row);
    EXPECT_GT(left.red(), right.red());
    EXPECT_GT(left.blue(), 0);
    EXPECT_LT(right.blue(), 255);
    EXPECT_NEAR(left.red() + right.red(), 200, 8);
  }
}

// The blur is three passes each way of a box as wide as twice its radius and one, the edge pixels
// repeated beyond and each mean rounded down: a picture of uneven size and varied pixels comes out
// as those passes worked out one pixel at a time do.
TEST_F(FrostBackdropTest, TheBlurIsThreeBoxPassesEachWay) {
  QImage picture(37, 23, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int a = 64 + (x * 37 + y * 91) % 192;
      picture.setPixel(x, y,
                       qRgba((x * 53 + y * 7) % (a + 1), (x * 11 + y * 29) % (a + 1), (x * y) % (a + 1), a));
    }
  for (const int r : {1, 2}) {
    std::vector<std::array<int, 4>> pixels;
    const int w = picture.width(), h = picture.height();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QRgb c = picture.pixel(x, y);
        pixels.push_back({qRed(c), qGreen(c), qBlue(c), qAlpha(c)});
      }
    for (int pass = 0; pass < 6; ++pass) {
      const bool across = pass % 2 == 0;
      auto next = pixels;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int k = -r; k <= r; ++k) {
              const int sx = across ? std::clamp(x + k, 0, w - 1) : x,
                        sy = across ? y : std::clamp(y + k, 0, h - 1);
              sum += pixels[static_cast<std::size_t>(sy * w + sx)][static_cast<std::size_t>(c)];
            }
            next[static_cast<std::size_t>(y * w + x)][static_cast<std::size_t>(c)] = sum / (2 * r + 1);
          }
      pixels = next;
    }
    // Below 4 pixels the picture is blurred as it is, not made smaller, with a box of radius half
    // the blur's, rounded; saturation 1 keeps it.
    const QImage blurred = BackdropBlur::frosted(picture, r == 1 ? 2.0 : 3.0, 1.0);
    ASSERT_EQ(blurred.size(), picture.size());
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto& p = pixels[static_cast<std::size_t>(y * w + x)];
        differing += blurred.pixel(x, y) != qRgba(p[0], p[1], p[2], p[3]);
      }
    EXPECT_EQ(differing, 0) << "radius " << r;
  }
}

// A frost blurred again only where the picture beneath changed equals one blurred whole: a block
// inside, a pixel in a corner (where the blur repeats the edge), at a radius the picture is not
// made smaller for and one it is.
TEST_F(FrostBackdropTest, AFrostBlurredAgainInPartsEqualsOneBlurredWhole) {
  QImage before(160, 90, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) before.setPixelColor(x, y, QColor(x, 2 * y, 200 - x, 255));
  QImage after = before.copy();
  for (int y = 40; y < 52; ++y)
    for (int x = 60; x < 75; ++x) after.setPixelColor(x, y, QColor(250, 250, 20));
  after.setPixelColor(after.width() - 1, 0, QColor(0, 0, 0));
  for (const double radius : {2.0, 11.0}) {
    const BackdropBlur::Frost earlier = BackdropBlur::frost(before, radius, 2.5);
    const BackdropBlur::Frost again = BackdropBlur::frost(after, radius, 2.5, &earlier);
    const QImage whole = BackdropBlur::frosted(after, radius, 2.5);
    EXPECT_NE(again.picture, earlier.picture) << radius;
    EXPECT_TRUE(again.picture == whole) << radius;
  }
}

// The layer spread over a mask comes out the same when the columns the mask covers fully are left
// unmasked, as the frost leaves them.
TEST_F(FrostBackdropTest, TheLayerIsTheSameWhereTheMaskCoversFullyAndIsNotApplied) {
  QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixelColor(x, y, QColor(x * 6, y * 12, 90, 200));
  const QImage coverage = FrostBackdrop::featheredCoverage(203, 101, 20, 6);
  const auto whole = BackdropBlur::wholeRuns(coverage);
  ASSERT_EQ(whole.size(), 101u);
  EXPECT_GT(whole[50].first, 0);  // the feather is left out
  EXPECT_GT(whole[50].second - whole[50].first, 150);
  EXPECT_EQ(whole[0], std::make_pair(0, 0));
  // The longest whole run of each row, wherever runs start and end against eight-byte steps.
  QImage rows(45, 6, QImage::Format_Alpha8);
  rows.fill(0);
  const std::vector<std::vector<std::pair<int, int>>> runs{
      {{3, 20}}, {{0, 45}}, {{5, 13}, {14, 30}}, {{8, 16}, {17, 44}}, {}, {{44, 45}}};
  for (int y = 0; y < 6; ++y)
    for (const auto& [from, to] : runs[static_cast<std::size_t>(y)])
      std::memset(rows.scanLine(y) + from, 255, static_cast<std::size_t>(to - from));
  EXPECT_EQ(BackdropBlur::wholeRuns(rows),
            (std::vector<std::pair<int, int>>{{3, 20}, {0, 45}, {14, 30}, {17, 44}, {0, 0}, {44, 45}}));
  QImage masked(203, 101, QImage::Format_ARGB32_Premultiplied), skipped = masked;
  BackdropBlur::spread(picture, masked, {QColor::fromRgbF(0, 0, 0, 0.45)}, coverage);
  BackdropBlur::spread(picture, skipped, {QColor::fromRgbF(0, 0, 0, 0.45)}, coverage, whole);
  EXPECT_TRUE(masked == skipped);
}

// Numbers below a bound, the same in every run, for lines of pixels any value may be in.
struct Numbers {
  std::uint32_t seed;
  std::uint32_t operator()(std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  }
};

// Four pixels a step make the pixels two a step make: every length (tails included), with and
// without coverage, over lines of any channel values.
TEST_F(FrostBackdropTest, TheWideSpreadMakesTheSamePixelsAsTheNarrow) {
  if (!BackdropBlur::spreadsWide()) GTEST_SKIP() << "no AVX2 here";
  std::vector<std::uint16_t> upper(4 * 40), lower(4 * 40);
  std::vector<std::uint8_t> coverage(40);
  Numbers next{7u};
  for (auto& v : upper) v = static_cast<std::uint16_t>(next(256));
  for (auto& v : lower) v = static_cast<std::uint16_t>(next(256));
  for (auto& c : coverage) c = static_cast<std::uint8_t>(next(4) == 0 ? 255 : next(256));
  const std::uint16_t added[4] = {3, 40, 0, 115};
  for (int pixels = 0; pixels <= 37; ++pixels)
    for (const std::uint8_t* cover :
         {static_cast<const std::uint8_t*>(nullptr), std::as_const(coverage).data()})
      for (std::uint16_t weight : {0, 77, 256}) {
        std::vector<std::uint8_t> wide(4 * 40, 9), narrow(4 * 40, 9);
        BackdropBlur::spreadRow(upper.data(), lower.data(), weight, 141, added, cover, wide.data(), pixels,
                                true);
        BackdropBlur::spreadRow(upper.data(), lower.data(), weight, 141, added, cover, narrow.data(), pixels,
                                false);
        EXPECT_EQ(wide, narrow) << pixels << " pixels, weight " << weight << (cover ? ", covered" : "");
      }
}

// Four columns a step gathered from the line stretch it as a column a step does: every length
// (tails included), the weights at both ends and between, columns reading any two pixels.
TEST_F(FrostBackdropTest, TheWideStretchMakesTheSameLinesAsTheNarrow) {
  if (!BackdropBlur::spreadsWide()) GTEST_SKIP() << "no AVX2 here";
  std::vector<std::uint8_t> row(4 * 25);
  std::vector<int> first(40), second(40);
  std::vector<std::uint32_t> weight(40);
  Numbers next{11u};
  for (auto& v : row) v = static_cast<std::uint8_t>(next(256));
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<int>(next(25));
    second[i] = static_cast<int>(next(25));
    weight[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 256 : next(257);
  }
  for (int pixels = 0; pixels <= 37; ++pixels) {
    std::vector<std::uint16_t> wide(4 * 40, 9), narrow(4 * 40, 9);
    BackdropBlur::stretchRow(row.data(), first.data(), second.data(), weight.data(), wide.data(), pixels,
                             true);
    BackdropBlur::stretchRow(row.data(), first.data(), second.data(), weight.data(), narrow.data(), pixels,
                             false);
    EXPECT_EQ(wide, narrow) << pixels << " columns";
  }
}

TEST_F(FrostBackdropTest, MaskIsOpaqueInsideAndFeathersToNothingAtTheEdge) {
  auto mask = FrostBackdrop::featheredMask(100, 60, 20, 6);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->pixelWidth(), 100);
  EXPECT_EQ(mask->pixelHeight(), 60);
  EXPECT_EQ(alphaAt(*mask, 50, 30), 255);
  EXPECT_EQ(mask->pixel(50, 30), (RGBAPixel{255, 255, 255, 255}));  // white
  EXPECT_LT(alphaAt(*mask, 0, 30), 10);
  EXPECT_EQ(alphaAt(*mask, 0, 0), 0);
  // Across the feather the mask rises steadily, passing half at the inset edge.
  EXPECT_LT(alphaAt(*mask, 3, 30), alphaAt(*mask, 6, 30));
  EXPECT_LT(alphaAt(*mask, 6, 30), alphaAt(*mask, 9, 30));
  EXPECT_NEAR(alphaAt(*mask, 6, 30), 128, 40);
}

// The fade's mask made with its whole middle filled is, byte for byte, the mask the painter
// draws on a cleared mask, whatever the mask held: at whole and fractional frames, at 1x, 2x and
// 3x, large and small.
TEST_F(FrostBackdropTest, TheFadeMaskWithItsMiddleFilledIsThePaintersOwn) {
  struct Case {
    double width, height, radius, feather;
  };
  for (const Case c : {Case{700, 380, 18, FrostBackdrop::kFeather}, Case{333.5, 121.25, 30, 12},
                       Case{90, 40, 12, 6}, Case{41, 33, 20, 3}}) {
    const QImage coverage = FrostBackdrop::featheredCoverage(c.width, c.height, c.radius, c.feather);
    ASSERT_FALSE(coverage.isNull());
    const QRectF frame(0, 0, c.width, c.height);
    for (const int ratio : {1, 2, 3}) {
      const QSize pixels = (frame.size() * ratio).toSize() + QSize(3, 3);  // a margin the fade leaves clear
      QImage drawn(pixels, QImage::Format_Alpha8), filled(pixels, QImage::Format_Alpha8);
      for (QImage* mask : {&drawn, &filled}) mask->setDevicePixelRatio(ratio);
      drawn.fill(Qt::transparent);
      filled.fill(0x5a);  // every pixel is written
      {
        QPainter painter(&drawn);
        FrostBackdropView::drawFadeOf(painter, frame, coverage);
      }
      FrostBackdropView::drawFadeInto(filled, frame, coverage);
      int differing = 0;
      for (int y = 0; y < pixels.height(); ++y)
        differing +=
            static_cast<int>(std::mismatch(drawn.constScanLine(y), drawn.constScanLine(y) + pixels.width(),
                                           filled.constScanLine(y))
                                 .first != drawn.constScanLine(y) + pixels.width());
      EXPECT_EQ(differing, 0) << c.width << "x" << c.height << " at " << ratio << "x: rows differing";
    }
  }
}

// The mask is drawn and blurred only near its edges; everywhere it comes out as a blur of every
// pixel would, at odd and even sizes, narrow or tall.
TEST_F(FrostBackdropTest, TheMaskIsTheBlurOfItsShapeEverywhere) {
  for (const auto& [w, h, r] : {std::tuple{90, 40, 12.0}, std::tuple{300, 170, 40.0}, std::tuple{41, 29, 2.0},
                                std::tuple{621, 96, 26.0}, std::tuple{64, 410, 18.0}}) {
    const QImage mask = FrostBackdrop::featheredCoverage(w, h, r, 6);
    ASSERT_FALSE(mask.isNull());
    // The shape drawn as the mask draws it, and blurred the plain way, zeros outside.
    QImage shape(w, h, QImage::Format_Alpha8);
    shape.fill(0);
    {
      QPainter p(&shape);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF inner = QRectF(0, 0, w, h).adjusted(6, 6, -6, -6);
      const double radius = std::min(std::min(inner.width(), inner.height()) / 2, std::max(r - 6, 2.0));
      QPainterPath path;
      path.addRoundedRect(inner, radius, radius);
      p.fillPath(path, Qt::white);
    }
    std::vector<double> kernel;
    double sum = 0;
    for (int i = -9; i <= 9; ++i) sum += kernel.emplace_back(std::exp(-(i * i) / 18.0));
    const auto plain = [&](auto value, int x, int y, bool across) {
      double v = 0;
      for (int i = -9; i <= 9; ++i) {
        const int sx = across ? x + i : x, sy = across ? y : y + i;
        if (sx >= 0 && sx < w && sy >= 0 && sy < h)
          v += kernel[static_cast<std::size_t>(i + 9)] / sum * value(sx, sy);
      }
      return v;
    };
    const auto source = [&](int x, int y) { return shape.constScanLine(y)[x]; };
    const auto first = [&](int x, int y) { return plain(source, x, y, true); };
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        worst = std::max(worst, std::abs(mask.constScanLine(y)[x] -
                                         static_cast<int>(std::lround(plain(first, x, y, false)))));
    EXPECT_LE(worst, 1) << w << "x" << h;
  }
}

TEST_F(FrostBackdropTest, MaskCornersFollowTheRadiusLessTheFeather) {
  // Radius 8 leaves corners of 2 (nearly square); 100 is capped at half the inset side (24).
  auto square = FrostBackdrop::featheredMask(60, 60, 8, 6);
  auto round = FrostBackdrop::featheredMask(60, 60, 100, 6);
  ASSERT_TRUE(square && round);
  EXPECT_GT(alphaAt(*square, 10, 10), 200);
  EXPECT_LT(alphaAt(*round, 10, 10), 60);
  EXPECT_EQ(alphaAt(*round, 30, 30), 255);
}

TEST_F(FrostBackdropTest, NoMaskForTinyOrUnusableSizes) {
  EXPECT_FALSE(FrostBackdrop::featheredMask(0.9, 50, 10, 6));
  EXPECT_FALSE(FrostBackdrop::featheredMask(16, 50, 10, 6));  // the inset width is 4
  EXPECT_TRUE(FrostBackdrop::featheredMask(17, 50, 10, 6));
  EXPECT_FALSE(FrostBackdrop::featheredMask(50, 16.9, 10, 6));  // truncated to 16 pixels
  EXPECT_FALSE(FrostBackdrop::featheredMask(NAN, 50, 10, 6));
  EXPECT_FALSE(FrostBackdrop::featheredMask(50, INFINITY, 10, 6));
  EXPECT_FALSE(FrostBackdrop::featheredMask(50, 50, NAN, 6));
}

TEST_F(FrostBackdropTest, KeyIsTheTruncatedSizeAndRadius) {
  EXPECT_EQ(FrostBackdrop::maskKey(640.7, 180.2, 29.9), "640x180r29");
  EXPECT_EQ(FrostBackdrop::maskKey(NAN, 10, 2), "0x10r2");
}

TEST_F(FrostBackdropTest, ResizeRebuildsTheMaskOnlyWhenTheWholePointSizeOrRadiusChanges) {
  auto made = FrostBackdrop::make(accessibility);
  std::unique_ptr<FrostBackdropView> owner(made.view);
  FrostBackdrop::resize(*made.fade, 640.2, 180.4, 29, key);
  EXPECT_EQ(key, "640x180r29");
  ASSERT_TRUE(made.fade->contents());
  const auto* first = made.fade->contents()->bits();

  FrostBackdrop::resize(*made.fade, 640.8, 180.1, 29.5, key);
  EXPECT_EQ(made.fade->contents()->bits(), first);  // same key: not rebuilt
  EXPECT_DOUBLE_EQ(made.fade->width(), 640.8);      // but the frame follows

  FrostBackdrop::resize(*made.fade, 640, 180, 35, key);
  EXPECT_NE(made.fade->contents()->bits(), first);

  // Too small for a mask: the fade keeps only its 60 % layer.
  FrostBackdrop::resize(*made.fade, 12, 180, 35, key);
  EXPECT_FALSE(made.fade->contents());
  EXPECT_EQ(key, "12x180r35");
}

TEST_F(FrostBackdropTest, RendersFrostInsideClearCornersAndAFadedRim) {
  auto view = laidOut(200, 120, 20);
  const QImage image = test::renderTransparent(*view);
  const QColor centre = image.pixelColor(100, 60);
  EXPECT_GT(centre.alpha(), 150);
  EXPECT_LT(centre.alpha(), 255);                // translucent
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);  // outside the rounded corner
  const int rim = image.pixelColor(1, 60).alpha();
  EXPECT_GT(rim, 0);
  EXPECT_LT(rim, centre.alpha());  // the fade's 60 % layer shows at the edge
  test::saveScreenshot(*view, "frost-backdrop");
}

TEST_F(FrostBackdropTest, NothingShowsBeforeTheFadeIsSized) {
  auto made = FrostBackdrop::make(accessibility);
  std::unique_ptr<FrostBackdropView> view(made.view);
  view->resize(100, 60);
  EXPECT_EQ(test::renderTransparent(*view).pixelColor(50, 30).alpha(), 0);
}

TEST_F(FrostBackdropTest, ReduceTransparencyMakesTheFrostOpaque) {
  accessibility.setReduceTransparency(true);
  auto view = laidOut(200, 120, 20);
  EXPECT_EQ(test::renderTransparent(*view).pixelColor(100, 60).alpha(), 255);
}

TEST_F(FrostBackdropTest, TuningHidesTheTintAndSharpensTheBackdrop) {
  auto view = laidOut(200, 120, 20);
  const QImage before = test::renderTransparent(*view);
  FrostBackdrop::tune(view.get());
  EXPECT_EQ(view->material().tuning().blurRadius, 11);
  EXPECT_EQ(view->material().tuning().saturation, 2.5);
  const QImage after = test::renderTransparent(*view);
  EXPECT_NE(before, after);
  EXPECT_LT(after.pixelColor(100, 60).alpha(), before.pixelColor(100, 60).alpha());
  FrostBackdrop::tune(nullptr);  // no view: nothing to do
}

// The HUD sets its backdrop and tuning at every show: the same desktop beneath must not make the
// layer again, a changed one must.
TEST_F(FrostBackdropTest, LayerIsMadeAgainOnlyWhenTheBackdropOrTuningChanges) {
  auto view = laidOut(200, 120, 20);
  QImage desktop(200, 120, QImage::Format_ARGB32_Premultiplied);
  desktop.fill(QColor(200, 40, 40));
  view->setBackdrop(desktop);
  FrostBackdrop::tune(view.get());
  const QImage first = test::renderTransparent(*view);
  const std::uint64_t builds = view->layerBuilds();
  view->setBackdrop(desktop.copy());  // the same pixels, taken again
  FrostBackdrop::tune(view.get());
  EXPECT_EQ(test::renderTransparent(*view), first);
  EXPECT_EQ(view->layerBuilds(), builds);
  desktop.fill(QColor(40, 40, 200));
  view->setBackdrop(desktop);
  EXPECT_NE(test::renderTransparent(*view), first);
  EXPECT_EQ(view->layerBuilds(), builds + 1);
}

// A new picture beneath that differs in one part makes the layer again only there, and it comes
// out as a layer made whole over that picture, the cover over it included, at one and two pixels
// a point. A cover that tells where it lays one colour, laid there by the spread, comes out as
// the cover's own painting, to the byte.
TEST_F(FrostBackdropTest, ALayerMadeAgainWhereThePictureBeneathChangedIsAsIfMadeWhole) {
  QImage before(200, 120, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) before.setPixelColor(x, y, QColor(x, 2 * y, 200 - x / 2));
  QImage after = before.copy();
  for (int y = 70; y < 100; ++y)
    for (int x = 120; x < 150; ++x) after.setPixelColor(x, y, QColor(250, 250, 20));
  const auto veil = [](QPainter& p, const QRectF& r, const QRegion& area, bool) {
    p.setClipRegion(area);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(r.adjusted(3.5, 3.5, -3.5, -3.5), 12, 12);
  };
  for (const double ratio : {1.0, 2.0}) {
    // (Each view is given its own fade: the fade is made again only for another key.)
    key.clear();
    auto kept = laidOut(200, 120, 20);
    key.clear();
    auto whole = laidOut(200, 120, 20);
    for (FrostBackdropView* view : {kept.get(), whole.get()}) FrostBackdrop::tune(view);
    // Inside the veil's rounded rectangle, clear of its corners; not a whole number of four
    // pixels across, which the spread lays at once.
    kept->setCover(veil, "veil", [](const QRectF&) {
      return FrostBackdropView::PlainCover{QRegion(5, 16, 190, 88) + QRegion(16, 5, 167, 110),
                                           QColor(255, 255, 255, 60)};
    });
    whole->setCover(veil, "veil");
    kept->setBackdrop(before);
    whole->setBackdrop(before);
    const QImage first = test::renderTransparent(*kept, ratio);
    EXPECT_TRUE(first == test::renderTransparent(*whole, ratio)) << ratio;
    kept->setBackdrop(after);
    const QImage again = test::renderTransparent(*kept, ratio);
    whole->setBackdrop(after);
    EXPECT_NE(again, first) << ratio;
    EXPECT_TRUE(again == test::renderTransparent(*whole, ratio)) << ratio;
  }
}

// While shown the backdrop reads the desktop's pixels it was given; once hidden it holds none of
// them (not even a copy), and a show over the same pixels makes no new layer, over others one.
TEST_F(FrostBackdropTest, AHiddenBackdropHoldsNoPixelsAndKnowsTheSameOnesAgain) {
  auto view = laidOut(200, 120, 20);
  QImage screen(400, 300, QImage::Format_RGBA8888_Premultiplied);
  screen.fill(QColor(200, 40, 40));
  const QImage beneath(screen.constBits(), 200, 120, screen.bytesPerLine(), screen.format());
  view->setBackdrop(beneath);
  view->show();
  const QImage first = test::renderTransparent(*view);
  const std::uint64_t builds = view->layerBuilds();
  EXPECT_EQ(view->backdrop().constBits(), screen.constBits());
  view->hide();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->backdrop().isNull());
  view->setBackdrop(beneath.copy());
  view->show();
  EXPECT_EQ(test::renderTransparent(*view), first);
  EXPECT_EQ(view->layerBuilds(), builds);
  view->hide();
  QCoreApplication::processEvents();
  screen.setPixelColor(199, 119, QColor(40, 40, 200));  // one pixel of the part beneath
  view->setBackdrop(beneath);
  view->show();
  test::renderTransparent(*view);
  EXPECT_EQ(view->layerBuilds(), builds + 1);
}

TEST_F(FrostBackdropTest, TuningChangesNothingUnderReduceTransparency) {
  accessibility.setReduceTransparency(true);
  auto view = laidOut(200, 120, 20);
  const QImage before = test::renderTransparent(*view);
  FrostBackdrop::tune(view.get());
  EXPECT_EQ(view->material().tuning().blurRadius, FrostedMaterial::Tuning{}.blurRadius);
  EXPECT_EQ(test::renderTransparent(*view), before);
}

}  // namespace
}  // namespace velvix
