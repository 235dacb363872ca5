/*
 * Bridges RGBAImage and QImage, and converts between QImage formats. toQImage wraps the
 * RGBAImage's pixels in a QImage that holds a heap-allocated shared_ptr to them and frees it
 * through releaseShared. fromQImage first passes the QImage through convertedTo, then has
 * RGBAImage::wrap keep the converted QImage alive as the owner of its bits. convertedTo does the
 * RGBA8888/ARGB32 swap itself, row by row through swapRedAndBlue.
 */
#include "Platform/Qt/QtImageConversion.hpp"

#include <cstdint>
#include <cstring>
#include <memory>

#include <QColorSpace>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velvix::qt {

namespace {

// Qt's cleanup hook for toQImage: deleting the heap copy of the shared_ptr drops that QImage's
// reference to the pixels.
void releaseShared(void* info) {
  delete static_cast<std::shared_ptr<const std::uint8_t>*>(info);
}

}  // namespace

QImage toQImage(const RGBAImage& image) {
  if (image.isNull()) return {};
  // The QImage holds its own reference to the pixel memory until it (and every copy) is gone.
  auto* keep = new std::shared_ptr<const std::uint8_t>(image.sharedBits());
  QImage wrapped(image.bits(), image.pixelWidth(), image.pixelHeight(),
                 static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGBA8888_Premultiplied,
                 &releaseShared, keep);
  wrapped.setDevicePixelRatio(image.scale());
  return wrapped;
}

std::optional<RGBAImage> fromQImage(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  // When the format already matches, convertedTo returns the same QImage, so no pixels are copied;
  // the shared_ptr keeps them alive for the RGBAImage.
  auto owner = std::make_shared<const QImage>(convertedTo(image, QImage::Format_RGBA8888_Premultiplied));
  // Conversion gives a null image when memory cannot be had.
  if (owner->isNull()) return std::nullopt;
  return RGBAImage::wrap(owner, owner->constBits(), owner->width(), owner->height(),
                         static_cast<std::size_t>(owner->bytesPerLine()), owner->devicePixelRatio());
}

// Example: bytes 11 22 33 44 read as 0x44332211; the mask keeps 0x44002200, the shifts bring 0x33
// low and 0x11 to bits 16 to 23, giving 0x44112233, stored as bytes 33 22 11 44.
void swapRedAndBlue(const uchar* from, uchar* to, int pixels) {
  // Bytes R G B A one way, B G R A the other, read as one little-endian word a pixel.
  int x = 0;
#ifdef __SSE2__
  const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
  const __m128i low = _mm_set1_epi32(0xff);
  // Each 32-bit lane does the scalar formula; the unaligned loads and stores accept any row
  // address, and fewer than four pixels left fall to the loop below.
  for (; x + 4 <= pixels; x += 4) {
    const __m128i four =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * static_cast<std::size_t>(x)));
    const __m128i swapped = _mm_or_si128(_mm_and_si128(four, greenAlpha),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(four, 16), low),
                                                      _mm_slli_epi32(_mm_and_si128(four, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * static_cast<std::size_t>(x)), swapped);
  }
#endif
  for (; x < pixels; ++x) {
    std::uint32_t pixel;
    // memcpy reads the word without needing alignment.
    std::memcpy(&pixel, from + 4 * static_cast<std::size_t>(x), sizeof pixel);
    pixel = (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
    std::memcpy(to + 4 * static_cast<std::size_t>(x), &pixel, sizeof pixel);
  }
}

QImage convertedTo(const QImage& image, QImage::Format format) {
  if (image.format() == format || image.isNull()) return image;
  const auto swaps = [](QImage::Format from, QImage::Format to) {
    return (from == QImage::Format_RGBA8888_Premultiplied && to == QImage::Format_ARGB32_Premultiplied) ||
           (from == QImage::Format_ARGB32_Premultiplied && to == QImage::Format_RGBA8888_Premultiplied);
  };
  // On a big-endian machine ARGB32's bytes are not BGRA, so a swap of red and blue would be wrong
  // there.
  if (!swaps(image.format(), format) || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
    return image.convertToFormat(format);
  QImage converted(image.size(), format);
  if (converted.isNull()) return converted;
  // The manual path copies the properties that Qt's converter would carry over.
  converted.setDevicePixelRatio(image.devicePixelRatio());
  converted.setDotsPerMeterX(image.dotsPerMeterX());
  converted.setDotsPerMeterY(image.dotsPerMeterY());
  converted.setOffset(image.offset());
  converted.setColorSpace(image.colorSpace());
  // Row by row, as the two images' bytes per line may differ.
  for (int y = 0; y < image.height(); ++y)
    swapRedAndBlue(image.constScanLine(y), converted.scanLine(y), image.width());
  return converted;
}

}  // namespace velvix::qt
