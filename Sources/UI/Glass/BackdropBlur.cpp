#include "UI/Glass/BackdropBlur.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/RowBands.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velvix {

namespace {

// The four bytes of a pixel spread into 16-bit lanes of a 64-bit number (bytes 0 and 2 in the
// low half, 1 and 3 in the high half), so that sums of up to 257 pixels are made at once.
Q_ALWAYS_INLINE std::uint64_t lanes(std::uint32_t pixel) {
  return (pixel & 0x00FF00FFu) | (static_cast<std::uint64_t>(pixel & 0xFF00FF00u) << 24);
}

// Dividing by `count` is multiplying by this and dropping 32 bits: exact for every sum below 2^16.
std::uint64_t reciprocalOf(std::uint64_t count) {
  return ((std::uint64_t{1} << 32) + count - 1) / count;
}

// The pixel whose bytes are the lanes of `sum` divided by a count, given its reciprocal.
Q_ALWAYS_INLINE std::uint32_t lanesDivided(std::uint64_t sum, std::uint64_t reciprocal) {
  const auto lane = [&](int shift) {
    return static_cast<std::uint32_t>((((sum >> shift) & 0xFFFF) * reciprocal) >> 32);
  };
  return lane(0) | lane(16) << 16 | lane(32) << 8 | lane(48) << 24;
}

#if defined(__SSE2__)
// The pass below for a radius of at most 7, eight bytes of two pixels at a time in 16-bit lanes:
// no sum of 15 bytes passes 16 bits, and multiplying such a sum by ⌈65536 / n⌉ and keeping the
// high half is then its quotient exactly, as the wider division below gives it.
constexpr int kNarrowestWide = 8;  // the smallest radius left to the wider pass
void narrowBoxPass(QImage& image, int r, bool horizontal) {
  const int w = image.width(), h = image.height(), n = 2 * r + 1;
  const __m128i reciprocal = _mm_set1_epi16(static_cast<short>((65536 + n - 1) / n));
  const __m128i zero = _mm_setzero_si128();
  const auto quotient = [](std::uint32_t sum, int count) { return static_cast<std::uint8_t>(sum / count); };
  std::uint8_t* const first = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const auto bytes = static_cast<std::size_t>(4 * w);
  if (horizontal) {
    // Each row widened to 16 bits a byte, its edge pixels repeated r times beyond each end; every
    // pair of pixels is then the sum of 2r + 1 loads.
    std::vector<std::uint16_t> line(4 * static_cast<std::size_t>(w + 2 * r) + 8);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = first + static_cast<std::ptrdiff_t>(y) * stride;
      std::uint16_t* middle = line.data() + 4 * r;
      std::size_t b = 0;
      for (; b + 16 <= bytes; b += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(middle + b), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(middle + b + 8), _mm_unpackhi_epi8(v, zero));
      }
      for (; b < bytes; ++b) middle[b] = row[b];
      for (int k = 0; k < r; ++k)
        for (int c = 0; c < 4; ++c) {
          line[static_cast<std::size_t>(4 * k + c)] = row[c];
          middle[bytes + static_cast<std::size_t>(4 * k + c)] = row[bytes - 4 + static_cast<std::size_t>(c)];
        }
      int x = 0;
      for (; x + 2 <= w; x += 2) {
        __m128i sum = zero;
        for (int k = 0; k < n; ++k)
          sum = _mm_add_epi16(sum,
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + 4 * (x + k))));
        const __m128i mean = _mm_mulhi_epu16(sum, reciprocal);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 4 * x), _mm_packus_epi16(mean, mean));
      }
      for (; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          std::uint32_t sum = 0;
          for (int k = 0; k < n; ++k) sum += line[static_cast<std::size_t>(4 * (x + k) + c)];
          row[4 * x + c] = quotient(sum, n);
        }
    }
    return;
  }
  // Down the columns: the rows as they were, and the sum of the 2r + 1 around the row being made,
  // moved down a row by adding the one entering and taking away the one leaving.
  const QImage before = image.copy();
  const auto rowOf = [&](int y) { return before.constScanLine(std::clamp(y, 0, h - 1)); };
  std::vector<std::uint16_t> sums(bytes + 8, 0);
  for (int k = -r; k <= r; ++k) {
    const std::uint8_t* row = rowOf(k);
    for (std::size_t b = 0; b < bytes; ++b) sums[b] = static_cast<std::uint16_t>(sums[b] + row[b]);
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = first + static_cast<std::ptrdiff_t>(y) * stride;
    const std::uint8_t* entering = rowOf(y + r + 1);
    const std::uint8_t* leaving = rowOf(y - r);
    std::size_t b = 0;
    for (; b + 16 <= bytes; b += 16) {
      auto* at = reinterpret_cast<__m128i*>(sums.data() + b);
      const __m128i low = _mm_loadu_si128(at), high = _mm_loadu_si128(at + 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b),
                       _mm_packus_epi16(_mm_mulhi_epu16(low, reciprocal), _mm_mulhi_epu16(high, reciprocal)));
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + b));
      const __m128i off = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + b));
      _mm_storeu_si128(
          at, _mm_sub_epi16(_mm_add_epi16(low, _mm_unpacklo_epi8(in, zero)), _mm_unpacklo_epi8(off, zero)));
      _mm_storeu_si128(at + 1, _mm_sub_epi16(_mm_add_epi16(high, _mm_unpackhi_epi8(in, zero)),
                                             _mm_unpackhi_epi8(off, zero)));
    }
    for (; b < bytes; ++b) {
      out[b] = quotient(sums[b], n);
      sums[b] = static_cast<std::uint16_t>(sums[b] + entering[b] - leaving[b]);
    }
  }
}
#endif

// One box-blur pass along rows (or columns), radius r (at most 128), on premultiplied ARGB32
// pixels: each pixel becomes the mean of the 2r + 1 around it, the edge pixels repeated beyond.
void boxPass(QImage& image, int r, bool horizontal) {
#if defined(__SSE2__)
  if (r < kNarrowestWide) return narrowBoxPass(image, r, horizontal);
#endif
  const int w = image.width(), h = image.height();
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  const int n = 2 * r + 1;
  const std::uint64_t reciprocal = reciprocalOf(static_cast<std::uint64_t>(n));
  // The line with its edge pixels repeated r times beyond each end.
  std::vector<std::uint64_t> line(static_cast<std::size_t>(length + 2 * r));
  // Addressed through the first row: asking the image for each row would check on every pixel
  // whether it is shared.
  auto* first = reinterpret_cast<std::uint32_t*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t));
  const qsizetype step = horizontal ? 1 : stride, across = horizontal ? stride : 1;
  for (int i = 0; i < lines; ++i) {
    std::uint32_t* pixels = first + i * across;
    for (int j = 0; j < length + 2 * r; ++j)
      line[static_cast<std::size_t>(j)] = lanes(pixels[std::clamp(j - r, 0, length - 1) * step]);
    std::uint64_t sum = 0;
    for (int j = 0; j < n; ++j) sum += line[static_cast<std::size_t>(j)];
    for (int j = 0; j < length; ++j) {
      pixels[j * step] = lanesDivided(sum, reciprocal);
      if (j + 1 < length) sum += line[static_cast<std::size_t>(j + n)] - line[static_cast<std::size_t>(j)];
    }
  }
}

// The image made `factor` times smaller (at most 16) by averaging each square of factor x factor
// pixels, as premultiplied ARGB32. What is blurred afterwards needs no finer filter, and this
// reads every pixel once where a smooth scaling of the whole picture converts and filters it. The
// four bytes of a pixel are summed at once in their lanes, which hold the 256 pixels of the
// largest square.
QImage shrunk(const QImage& source, int factor) {
  const bool bytesRGBA = source.format() == QImage::Format_RGBA8888_Premultiplied;
  const QImage image = bytesRGBA || source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  factor = std::clamp(factor, 1, 16);
  // Not made smaller, the picture is only put in ARGB32's byte order.
  if (factor == 1) return qt::convertedTo(image, QImage::Format_ARGB32_Premultiplied);
  const int w = std::max(1, image.width() / factor), h = std::max(1, image.height() / factor);
  const int across = std::min(factor, image.width()), down = std::min(factor, image.height());
  QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(w));
  const std::uint64_t reciprocal = reciprocalOf(static_cast<std::uint64_t>(across * down));
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int dy = 0; dy < down; ++dy) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y * down + dy));
      for (int x = 0; x < w; ++x) {
        const std::uint32_t* pixel = row + static_cast<std::ptrdiff_t>(x) * across;
        std::uint64_t sum = 0;
        for (int dx = 0; dx < across; ++dx) sum += lanes(pixel[dx]);
        sums[static_cast<std::size_t>(x)] += sum;
      }
    }
    auto* out = reinterpret_cast<std::uint32_t*>(small.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t mean = lanesDivided(sums[static_cast<std::size_t>(x)], reciprocal);
      // In memory ARGB32 holds blue, green, red; RGBA8888 red, green, blue: those swap red and blue.
      out[x] = bytesRGBA ? (mean & 0xFF00FF00u) | (mean >> 16 & 0xFFu) | (mean & 0xFFu) << 16 : mean;
    }
  }
  return small;
}

// Where each pixel of a line `to` pixels long samples a line `from` pixels long when stretched
// over it, pixel centres on pixel centres: the two pixels either side and the weight of the second
// in 256ths, the edge pixels repeated beyond the ends.
struct Samples {
  std::vector<int> first, second;
  std::vector<std::uint32_t> weight;
};
Samples samplesOf(int from, int to) {
  Samples s;
  s.first.resize(static_cast<std::size_t>(to));
  s.second.resize(static_cast<std::size_t>(to));
  s.weight.resize(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, from - 1.0);
    const int lower = static_cast<int>(at);
    s.first[static_cast<std::size_t>(i)] = lower;
    s.second[static_cast<std::size_t>(i)] = std::min(lower + 1, from - 1);
    s.weight[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::lround((at - lower) * 256));
  }
  return s;
}

// A line of the picture (four bytes a pixel) stretched over the columns [x, end): each the mix of
// the pixels `first` and `second` of its column by its `weight` in 256ths, a 16-bit number a
// channel, into `line` (four a column). A pixel a step.
void stretchLine(const std::uint8_t* row, const int* first, const int* second, const std::uint32_t* weight,
                 std::uint16_t* line, int x, int end) {
  for (; x < end; ++x) {
    const auto i = static_cast<std::size_t>(x);
    const std::uint32_t w = weight[i];
    const std::uint8_t* a = row + 4 * first[i];
    const std::uint8_t* b = row + 4 * second[i];
#if defined(__SSE2__)
    std::uint32_t left, right;
    std::memcpy(&left, a, 4);
    std::memcpy(&right, b, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i mixed = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(left)), zero),
                                      _mm_set1_epi16(static_cast<short>(256 - w))),
                      _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(right)), zero),
                                      _mm_set1_epi16(static_cast<short>(w)))),
        8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 4 * i), mixed);
#else
    for (int c = 0; c < 4; ++c)
      line[4 * i + c] = static_cast<std::uint16_t>((a[c] * (256 - w) + b[c] * w) >> 8);
#endif
  }
}

// Saturation in whole numbers: luma in 1/10000ths, the amount in 1/256ths. Only within `part`
// when given: each pixel is saturated by itself alone.
void saturate(QImage& work, long amount, std::optional<QRect> part = std::nullopt) {
  const QRect within = part ? *part & work.rect() : work.rect();
  for (int y = within.top(); y <= within.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = within.left(); x <= within.right(); ++x) {
      const QRgb c = row[x];
      const long luma = (2126L * qRed(c) + 7152L * qGreen(c) + 722L * qBlue(c)) / 10000;
      const long alpha = qAlpha(c);
      auto channel = [&](long v) {
        return static_cast<int>(std::clamp(luma + (v - luma) * amount / 256, 0L, alpha));
      };
      row[x] = qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
    }
  }
}

constexpr int kDifferingTile = 8;

// One run of a row of the spread layer: each pixel the mix of two stretched lines (a 16-bit
// number a channel) by `weight` in 256ths, then what of it is kept and the colour added, then
// scaled by its coverage where there is a mask. A coverage of 255 scales by 256, so a run may end
// anywhere: covered whole or not, the pixels are the same.
struct SpreadRun {
  const std::uint16_t* upper;
  const std::uint16_t* lower;
  std::uint16_t weight;
  std::uint16_t keep;
  const std::uint16_t* added;    // four channels
  const std::uint8_t* coverage;  // none: covered whole
  std::uint8_t* out;
};

// Pixels [x, end) one at a time.
void spreadPixels(const SpreadRun& r, int x, int end) {
  for (; x < end; ++x) {
    const std::uint32_t cover = r.coverage ? r.coverage[x] + (r.coverage[x] >> 7) : 256;
    for (int c = 0; c < 4; ++c) {
      const std::size_t i = 4 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c);
      std::uint32_t v = (r.upper[i] * (256u - r.weight) + r.lower[i] * r.weight) >> 8;
      v = ((v * r.keep) >> 8) + r.added[c];
      r.out[i] = static_cast<std::uint8_t>((v * cover) >> 8);
    }
  }
}

// Pixels [x, end) two at a time, a channel in each 16-bit lane: no product passes 255 × 256.
void spreadRun(const SpreadRun& r, int x, int end) {
#if defined(__SSE2__)
  const __m128i upperWeight = _mm_set1_epi16(static_cast<short>(256 - r.weight));
  const __m128i lowerWeight = _mm_set1_epi16(static_cast<short>(r.weight));
  const __m128i keepAll = _mm_set1_epi16(static_cast<short>(r.keep));
  const __m128i addedAll = _mm_setr_epi16(static_cast<short>(r.added[0]), static_cast<short>(r.added[1]),
                                          static_cast<short>(r.added[2]), static_cast<short>(r.added[3]),
                                          static_cast<short>(r.added[0]), static_cast<short>(r.added[1]),
                                          static_cast<short>(r.added[2]), static_cast<short>(r.added[3]));
  for (; x + 2 <= end; x += 2) {
    const auto* up = reinterpret_cast<const __m128i*>(r.upper + 4 * x);
    const auto* down = reinterpret_cast<const __m128i*>(r.lower + 4 * x);
    __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_loadu_si128(up), upperWeight),
                                             _mm_mullo_epi16(_mm_loadu_si128(down), lowerWeight)),
                               8);
    v = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, keepAll), 8), addedAll);
    if (r.coverage) {
      const auto first = static_cast<short>(r.coverage[x] + (r.coverage[x] >> 7));
      const auto second = static_cast<short>(r.coverage[x + 1] + (r.coverage[x + 1] >> 7));
      v = _mm_srli_epi16(
          _mm_mullo_epi16(v, _mm_setr_epi16(first, first, first, first, second, second, second, second)), 8);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.out + 4 * x), _mm_packus_epi16(v, v));
  }
#endif
  spreadPixels(r, x, end);
}

// `colour` (premultiplied ARGB32) laid over pixels [x, end) of a row as the painter's fill of a
// solid colour lays it: the colour added to each byte of the pixel times its alpha's complement,
// that product divided by 255 with the painter's rounding. Four pixels a step.
void layOver(std::uint8_t* row, int x, int end, std::uint32_t colour) {
  const std::uint32_t complement = 255 - (colour >> 24);
  // Two channels a 32-bit number, as the painter multiplies them.
  const auto scaled = [complement](std::uint32_t pixel) {
    std::uint32_t rb = (pixel & 0xff00ff) * complement;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    std::uint32_t ag = ((pixel >> 8) & 0xff00ff) * complement;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return ag | rb;
  };
#if defined(__SSE2__)
  const __m128i all = _mm_set1_epi32(static_cast<int>(colour));
  const __m128i alpha = _mm_set1_epi16(static_cast<short>(complement));
  const __m128i low = _mm_set1_epi32(0x00ff00ff);
  const __m128i half = _mm_set1_epi16(0x80);
  for (; x + 4 <= end; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + 4 * x);
    const __m128i pixels = _mm_loadu_si128(at);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(pixels, low), alpha);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(pixels, 8), alpha);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    _mm_storeu_si128(at, _mm_add_epi8(_mm_or_si128(ag, rb), all));
  }
#endif
  for (; x < end; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, sizeof pixel);
    pixel = colour + scaled(pixel);
    std::memcpy(row + 4 * x, &pixel, sizeof pixel);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same four pixels a step, where the processor has AVX2: the layer of a panel as large as the
// screen is most of a chord's frost.
__attribute__((target("avx2"))) void spreadRunWide(const SpreadRun& r, int x, int end) {
  const __m256i upperWeight = _mm256_set1_epi16(static_cast<short>(256 - r.weight));
  const __m256i lowerWeight = _mm256_set1_epi16(static_cast<short>(r.weight));
  const __m256i keepAll = _mm256_set1_epi16(static_cast<short>(r.keep));
  const __m256i addedAll = _mm256_set1_epi64x(
      static_cast<long long>(r.added[0] | std::uint64_t{r.added[1]} << 16 | std::uint64_t{r.added[2]} << 32 |
                             std::uint64_t{r.added[3]} << 48));
  // Each of four coverage bytes widened to 16 bits and spread over its pixel's four channels.
  const __m256i spreadCover = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                               4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
  for (; x + 4 <= end; x += 4) {
    const auto* up = reinterpret_cast<const __m256i*>(r.upper + 4 * x);
    const auto* down = reinterpret_cast<const __m256i*>(r.lower + 4 * x);
    __m256i v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_loadu_si256(up), upperWeight),
                                                   _mm256_mullo_epi16(_mm256_loadu_si256(down), lowerWeight)),
                                  8);
    v = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(v, keepAll), 8), addedAll);
    if (r.coverage) {
      std::uint32_t four;
      std::memcpy(&four, r.coverage + x, sizeof four);
      __m128i cover = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), _mm_setzero_si128());
      cover = _mm_add_epi16(cover, _mm_srli_epi16(cover, 7));
      // The shuffle stays within halves: both hold all four, the low half takes pixels 0 and 1,
      // the high half 2 and 3.
      v = _mm256_srli_epi16(
          _mm256_mullo_epi16(v, _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(cover), spreadCover)), 8);
    }
    // Packed within halves: bytes 0-7 and 16-23 are the four pixels.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0b1000);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.out + 4 * x), _mm256_castsi256_si128(packed));
  }
  spreadRun(r, x, end);
}

// The same four columns a step, where the processor has AVX2: the two pixels of each column are
// gathered from the line by their indices.
__attribute__((target("avx2"))) void stretchLineWide(const std::uint8_t* row, const int* first,
                                                     const int* second, const std::uint32_t* weight,
                                                     std::uint16_t* line, int x, int end) {
  const __m256i whole = _mm256_set1_epi16(256);
  // Each of four weights (the low two bytes of each 32) spread over its column's four channels;
  // the shuffle stays within halves, so the low half takes columns 0 and 1, the high half 2 and 3.
  const __m256i spreadWeight = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,  //
                                                8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
  const auto* pixels = reinterpret_cast<const int*>(row);
  for (; x + 4 <= end; x += 4) {
    const auto at = static_cast<std::size_t>(x);
    const __m128i a =
        _mm_i32gather_epi32(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + at)), 4);
    const __m128i b =
        _mm_i32gather_epi32(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + at)), 4);
    const __m256i w = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + at))),
        spreadWeight);
    const __m256i mixed = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(a), _mm256_sub_epi16(whole, w)),
                         _mm256_mullo_epi16(_mm256_cvtepu8_epi16(b), w)),
        8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + 4 * at), mixed);
  }
  stretchLine(row, first, second, weight, line, x, end);
}

// The same eight pixels a step, where the processor has AVX2.
__attribute__((target("avx2"))) void layOverWide(std::uint8_t* row, int x, int end, std::uint32_t colour) {
  const __m256i all = _mm256_set1_epi32(static_cast<int>(colour));
  const __m256i alpha = _mm256_set1_epi16(static_cast<short>(255 - (colour >> 24)));
  const __m256i low = _mm256_set1_epi32(0x00ff00ff);
  const __m256i half = _mm256_set1_epi16(0x80);
  for (; x + 8 <= end; x += 8) {
    auto* at = reinterpret_cast<__m256i*>(row + 4 * x);
    const __m256i pixels = _mm256_loadu_si256(at);
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(pixels, low), alpha);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), alpha);
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
    ag = _mm256_andnot_si256(low, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
    _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_or_si256(ag, rb), all));
  }
  layOver(row, x, end, colour);
}

bool hasWideSpread() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#else
void stretchLineWide(const std::uint8_t* row, const int* first, const int* second,
                     const std::uint32_t* weight, std::uint16_t* line, int x, int end) {
  stretchLine(row, first, second, weight, line, x, end);
}
void layOverWide(std::uint8_t* row, int x, int end, std::uint32_t colour) {
  layOver(row, x, end, colour);
}
void spreadRunWide(const SpreadRun& r, int x, int end) {
  spreadRun(r, x, end);
}
bool hasWideSpread() {
  return false;
}
#endif

}  // namespace

void BackdropBlur::spreadRow(const std::uint16_t* upper, const std::uint16_t* lower, std::uint16_t weight,
                             std::uint16_t keep, const std::uint16_t* added, const std::uint8_t* coverage,
                             std::uint8_t* out, int pixels, bool wide) {
  const SpreadRun run{upper, lower, weight, keep, added, coverage, out};
  if (wide && hasWideSpread())
    spreadRunWide(run, 0, pixels);
  else
    spreadRun(run, 0, pixels);
}

void BackdropBlur::stretchRow(const std::uint8_t* row, const int* first, const int* second,
                              const std::uint32_t* weight, std::uint16_t* line, int pixels, bool wide) {
  if (wide && hasWideSpread())
    stretchLineWide(row, first, second, weight, line, 0, pixels);
  else
    stretchLine(row, first, second, weight, line, 0, pixels);
}

bool BackdropBlur::spreadsWide() {
  return hasWideSpread();
}

std::vector<std::pair<int, int>> BackdropBlur::wholeRuns(const QImage& coverage) {
  std::vector<std::pair<int, int>> runs;
  if (coverage.format() != QImage::Format_Alpha8) return runs;
  const int width = coverage.width(), height = coverage.height();
  runs.reserve(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = coverage.constScanLine(y);
    // A mask's sides repeat one row down most of its height: such a row has the run of the one
    // above, found by a comparison rather than a walk along it.
    if (y > 0 && std::memcmp(row, coverage.constScanLine(y - 1), static_cast<std::size_t>(width)) == 0) {
      runs.push_back(runs.back());
      continue;
    }
    std::pair<int, int> longest{0, 0};
    for (int x = 0; x < width;) {
      if (row[x] != 255) {
        ++x;
        continue;
      }
      // A panel's rows are mostly whole: eight bytes are looked at at once while they all are.
      int end = x;
      for (std::uint64_t eight; end + 8 <= width; end += 8) {
        std::memcpy(&eight, row + end, sizeof eight);
        if (eight != ~std::uint64_t{0}) break;
      }
      while (end < width && row[end] == 255) ++end;
      if (end - x > longest.second - longest.first) longest = {x, end};
      x = end;
    }
    runs.push_back(longest);
  }
  return runs;
}

void BackdropBlur::spread(const QImage& frosted, QImage& layer, std::initializer_list<QColor> over,
                          const QImage& mask, const std::vector<std::pair<int, int>>& whole,
                          const std::optional<QRegion>& parts, const Laid* laid) {
  const int w = layer.width(), h = layer.height();
  if (w < 1 || h < 1 || layer.format() != QImage::Format_ARGB32_Premultiplied) return;
  const QRegion made = parts ? *parts & layer.rect() : QRegion(layer.rect());
  if (made.isEmpty()) return;
  const QImage source = frosted.format() == QImage::Format_ARGB32_Premultiplied
                            ? frosted
                            : qt::convertedTo(frosted, QImage::Format_ARGB32_Premultiplied);
  if (source.isNull()) {
    layer.fill(Qt::transparent);
    return;
  }
  // The colours over the picture come to one: what of the picture is kept (in 256ths, rounded
  // down), and the premultiplied colour added, rounded down too, so no sum passes 255.
  double kept = 1;
  double added[4] = {0, 0, 0, 0};  // blue, green, red, alpha: ARGB32's bytes in memory
  for (const QColor& colour : over) {
    const double a = colour.alphaF();
    const double premultiplied[4] = {colour.blueF() * a, colour.greenF() * a, colour.redF() * a, a};
    for (int i = 0; i < 4; ++i) added[i] = premultiplied[i] * 255 + added[i] * (1 - a);
    kept *= 1 - a;
  }
  const auto keep = static_cast<std::uint16_t>(std::floor(kept * 256));
  std::uint16_t addedChannels[4];
  for (int i = 0; i < 4; ++i)
    addedChannels[i] = static_cast<std::uint16_t>(std::clamp(std::floor(added[i]), 0.0, 255.0));
  const bool masked = mask.size() == layer.size() && mask.format() == QImage::Format_Alpha8;
  // The colour laid over as the painter holds a solid colour: premultiplied at 16 bits a channel,
  // then rounded to 8.
  const std::uint32_t laidColour = laid ? qPremultiply(laid->colour.rgba64()).toArgb32() : 0;

  const Samples across = samplesOf(source.width(), w), down = samplesOf(source.height(), h);
  const bool wideRuns = hasWideSpread();
  std::uint8_t* outRows = layer.bits();
  const qsizetype outStride = layer.bytesPerLine();
  const std::uint8_t* maskRows = masked ? mask.constBits() : nullptr;
  const qsizetype maskStride = masked ? mask.bytesPerLine() : 0;
  // The rows from `first` to `last`, columns `left` to `right`: each line of the picture they need
  // is stretched across once, a 16-bit number a channel, into one of two lines kept for the rows
  // between it and the next.
  auto band = [&](int first, int last, int left, int right) {
    const auto channels = static_cast<std::size_t>(4 * w);
    std::vector<std::uint16_t> lines[2] = {std::vector<std::uint16_t>(channels + 8),
                                           std::vector<std::uint16_t>(channels + 8)};
    int held[2] = {-1, -1};
    auto stretched = [&](int sourceRow) -> const std::uint16_t* {
      for (int i = 0; i < 2; ++i)
        if (held[i] == sourceRow) return lines[i].data();
      // The line not needed by the row being made is replaced.
      const int slot = held[0] == -1 || held[0] < sourceRow - 1 || held[0] > sourceRow ? 0 : 1;
      std::uint16_t* line = lines[slot].data();
      (wideRuns ? stretchLineWide : stretchLine)(source.constScanLine(sourceRow), across.first.data(),
                                                 across.second.data(), across.weight.data(), line, left,
                                                 right);
      held[slot] = sourceRow;
      return line;
    };
    for (int y = first; y < last; ++y) {
      const auto j = static_cast<std::size_t>(y);
      const std::uint16_t* upper = stretched(down.first[j]);
      const std::uint16_t* lower = stretched(down.second[j]);
      const auto weight = static_cast<std::uint16_t>(down.weight[j]);
      std::uint8_t* out = outRows + static_cast<std::ptrdiff_t>(y) * outStride;
      const std::uint8_t* coverage =
          masked ? maskRows + static_cast<std::ptrdiff_t>(y) * maskStride : nullptr;
      // Where the mask covers fully, nothing is masked: the run is made without it.
      const std::pair<int, int> full = masked && j < whole.size() ? whole[j] : std::pair<int, int>{0, 0};
      const int wholeFrom = coverage ? std::clamp(full.first, left, right) : right;
      const int wholeTo = coverage ? std::clamp(full.second, wholeFrom, right) : right;
      const SpreadRun run{upper, lower, weight, keep, addedChannels, coverage, out};
      const auto make = wideRuns ? spreadRunWide : spreadRun;
      if (coverage) {
        make(run, left, wholeFrom);
        make({upper, lower, weight, keep, addedChannels, nullptr, out}, wholeFrom, wholeTo);
        make(run, wholeTo, right);
      } else {
        make(run, left, right);
      }
      if (laid && j < laid->runs.size()) {
        const auto [from, to] = laid->runs[j];
        (wideRuns ? layOverWide : layOver)(out, std::max(from, left), std::min(to, right), laidColour);
      }
    }
  };
  // A layer as large as a screen is made in bands by a few threads: the layer of a chord's second
  // Tab is made while the person waits for the switcher.
  for (const QRect& part : made)
    qt::inRowBands(part.height(), qsizetype{part.width()} * part.height(), [&](int first, int last) {
      band(part.top() + first, part.top() + last, part.left(), part.right() + 1);
    });
}

std::vector<QRect> BackdropBlur::differingParts(const QImage& before, const QImage& after) {
  const int width = after.width(), height = after.height();
  const int columns = (width + kDifferingTile - 1) / kDifferingTile;
  std::vector<QRect> parts;
  std::vector<bool> differs(static_cast<std::size_t>(columns));
  for (int top = 0; top < height; top += kDifferingTile) {
    const int bottom = std::min(height, top + kDifferingTile);
    std::fill(differs.begin(), differs.end(), false);
    // A tile's pixels of a row are compared at once, and a tile known to differ is not again.
    for (int y = top; y < bottom; ++y) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(before.constScanLine(y));
      const auto* b = reinterpret_cast<const std::uint32_t*>(after.constScanLine(y));
      for (int i = 0; i < columns; ++i) {
        const int left = i * kDifferingTile;
        const auto bytes = static_cast<std::size_t>(std::min(kDifferingTile, width - left)) * sizeof *a;
        if (!differs[static_cast<std::size_t>(i)] && std::memcmp(a + left, b + left, bytes) != 0)
          differs[static_cast<std::size_t>(i)] = true;
      }
    }
    for (int i = 0; i < columns;) {
      if (!differs[static_cast<std::size_t>(i)]) {
        ++i;
        continue;
      }
      int end = i;
      while (end < columns && differs[static_cast<std::size_t>(end)]) ++end;
      const int left = i * kDifferingTile, right = std::min(width, end * kDifferingTile);
      parts.emplace_back(left, top, right - left, bottom - top);
      i = end;
    }
  }
  return parts;
}

QImage BackdropBlur::frosted(const QImage& beneath, double blurRadius, double saturation) {
  return frost(beneath, blurRadius, saturation).picture;
}

BackdropBlur::Frost BackdropBlur::frost(const QImage& beneath, double blurRadius, double saturation,
                                        const Frost* earlier) {
  if (beneath.isNull()) return {};
  Frost made;
  // Blurring a smaller copy, which the painter scales up as it draws it, costs little and looks
  // the same.
  made.shrink = static_cast<int>(std::clamp(blurRadius / 2.0, 1.0, 16.0));
  made.radius = std::clamp(static_cast<int>(std::lround(blurRadius / made.shrink / 2)), 1, 128);
  made.amount = std::lround(saturation * 256);
  made.shrunk = shrunk(beneath, made.shrink);
  // Saturated within `kept` alone when given: a piece blurred for a part keeps only that part.
  const auto blurred = [&made](QImage work, std::optional<QRect> kept = std::nullopt) {
    for (int pass = 0; pass < 3; ++pass) {
      boxPass(work, made.radius, true);
      boxPass(work, made.radius, false);
    }
    saturate(work, made.amount, kept);
    return work;
  };
  const bool again = earlier && !earlier->picture.isNull() && earlier->shrink == made.shrink &&
                     earlier->radius == made.radius && earlier->amount == made.amount &&
                     earlier->shrunk.size() == made.shrunk.size() &&
                     earlier->shrunk.format() == made.shrunk.format();
  if (!again) {
    made.picture = blurred(made.shrunk);
    return made;
  }
  // A pixel of the blur reads the smaller picture no further than three passes' radius away each
  // way: beyond that from a changed pixel, the earlier blur holds. Each part is blurred from a
  // piece that far larger, whose own edges then fall where nothing is kept.
  const int reach = 3 * made.radius;
  const QRect all = made.shrunk.rect();
  QRegion remade;
  for (const QRect& part : differingParts(earlier->shrunk, made.shrunk))
    remade += part.adjusted(-reach, -reach, reach, reach) & all;
  made.picture = earlier->picture;
  if (remade.isEmpty()) return made;
  // Pieces that together read more than the whole picture cost more than blurring it whole.
  std::vector<std::pair<QRect, QRect>> pieces;  // a part, and what is blurred for it
  double read = 0;
  for (const QRect& part : remade) {
    pieces.emplace_back(part, part.adjusted(-reach, -reach, reach, reach) & all);
    read += static_cast<double>(pieces.back().second.width()) * pieces.back().second.height();
  }
  if (read >= static_cast<double>(all.width()) * all.height()) {
    made.picture = blurred(made.shrunk);
    return made;
  }
  for (const auto& [part, piece] : pieces) {
    // The margin around the part is blurred, as the part reads it, but not saturated: it is not
    // kept, and a piece is several times as large as its part.
    const QImage blur = blurred(made.shrunk.copy(piece), part.translated(-piece.topLeft()));
    for (int y = part.top(); y <= part.bottom(); ++y)
      std::memcpy(made.picture.scanLine(y) + 4 * part.left(),
                  blur.constScanLine(y - piece.top()) + 4 * (part.left() - piece.left()),
                  4 * static_cast<std::size_t>(part.width()));
  }
  return made;
}

}  // namespace velvix
