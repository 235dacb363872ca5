#pragma once
// The backdrop layer of a glass material when the picture of what lies beneath the panel is
// known: that picture blurred with the material's blur radius and saturated by its saturation
// amount, as the platform's backdrop filters treat the pixels behind a window.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRegion>

namespace velvix {

class BackdropBlur {
 public:
  // `beneath` blurred (radius in its pixels) and saturated, as a smaller picture of it: drawn over
  // `beneath`'s rectangle with smooth scaling, it is the blurred picture.
  static QImage frosted(const QImage& beneath, double blurRadius, double saturation);
  // A frosted picture with what it was made from: the smaller picture blurred, and the sizes it
  // was blurred with.
  struct Frost {
    QImage picture;  // as frosted() makes it
    QImage shrunk;   // the picture beneath made smaller, before the blur
    int shrink = 0, radius = 0;
    long amount = 0;  // the saturation in 256ths
  };
  // As frosted(), keeping what it blurred. Given an `earlier` frost, the new one is blurred again
  // only where the smaller picture changed since and as far around as the blur reaches: the
  // picture beneath a switcher shown chord after chord changes where a window came forward.
  static Frost frost(const QImage& beneath, double blurRadius, double saturation,
                     const Frost* earlier = nullptr);
  // Where two pictures of one size (32 bits a pixel) differ, in squares of 8 pixels: each run of
  // squares along a row of them that holds a differing pixel. A window brought forward changes
  // its own part of the picture and the title bars of others here and there, which one rectangle
  // around them all would take as most of the picture.
  static std::vector<QRect> differingParts(const QImage& before, const QImage& after);
  // A colour laid over the columns [first, second) of each row of a layer (`runs`, one a row), as
  // a painter's fill of a colour over them lays it, to the byte: the cover a view above paints
  // over the masked frost, where it is one colour, made while the row is at hand rather than in a
  // pass of the painter over the whole layer.
  struct Laid {
    QColor colour;
    std::vector<std::pair<int, int>> runs;
  };
  // Fills every pixel of `layer` (premultiplied ARGB32) with `frosted` scaled up to the layer's
  // size with bilinear filtering, as a smooth scaling draws it, then each colour of `over` laid
  // over it in order, as a fill of the whole layer would, all of it masked by `mask` (alpha 8 at
  // the layer's size; another size masks nothing). `whole` may tell, for each row of the mask,
  // the columns [first, second) where it covers fully, which are then not masked. One pass over
  // the layer, in bands on a few threads when it is large. With `parts` (the layer's pixels), only
  // those pixels are made and the rest are left as they are.
  // With `laid`, its colour is then laid over the finished pixels of its runs, in the same pass.
  static void spread(const QImage& frosted, QImage& layer, std::initializer_list<QColor> over,
                     const QImage& mask, const std::vector<std::pair<int, int>>& whole = {},
                     const std::optional<QRegion>& parts = std::nullopt, const Laid* laid = nullptr);
  // For each row of a coverage image (alpha 8), the longest run of columns it covers fully.
  static std::vector<std::pair<int, int>> wholeRuns(const QImage& coverage);

  // The step the spread makes for `pixels` pixels of one row: two stretched lines (four 16-bit
  // channels a pixel) mixed by `weight` in 256ths, `keep` 256ths of it kept and `added` (four
  // channels) added, scaled by `coverage` where given, into `out` (four bytes a pixel). Four
  // pixels a step where `wide` and the processor has AVX2 (`spreadsWide`), else two; the pixels
  // are the same.
  static void spreadRow(const std::uint16_t* upper, const std::uint16_t* lower, std::uint16_t weight,
                        std::uint16_t keep, const std::uint16_t* added, const std::uint8_t* coverage,
                        std::uint8_t* out, int pixels, bool wide);
  // The step the spread makes to stretch one line of the frosted picture (four bytes a pixel)
  // across `pixels` columns: each column the mix of the line's pixels `first` and `second` of it by
  // its `weight` in 256ths, four 16-bit channels a column, into `line`. Four columns a step where
  // `wide` and the processor has AVX2, else one; the channels are the same.
  static void stretchRow(const std::uint8_t* row, const int* first, const int* second,
                         const std::uint32_t* weight, std::uint16_t* line, int pixels, bool wide);
  static bool spreadsWide();
};

}  // namespace velvix
