#pragma once
// The bridge between RGBAImage and QImage, both ways without copying pixels where the formats
// allow: a QImage made from an RGBAImage reads the shared, immutable pixel memory directly (Qt
// copies only if someone paints into it), and an RGBAImage made from a QImage keeps the QImage's
// memory alive.

#include <optional>

#include <QImage>

#include "Platform/RGBAImage.hpp"

namespace velvix::qt {

// Premultiplied RGBA8888 over the image's own pixels; its device pixel ratio is the image's scale.
// The null image gives a null QImage.
QImage toQImage(const RGBAImage& image);
// Converts to premultiplied RGBA8888 when the QImage is in another format; the scale is the
// QImage's device pixel ratio. Nothing for a null QImage.
std::optional<RGBAImage> fromQImage(const QImage& image);

// The image in `format`. Between premultiplied RGBA8888 (the platform's byte order) and
// premultiplied ARGB32 (the painter's own) only red and blue trade places: done here four pixels
// a step, in about two fifths of the time Qt's converter takes (a first chord over a large
// desktop converts up to eighty stills). Other pairs go to Qt.
QImage convertedTo(const QImage& image, QImage::Format format);
// `pixels` pixels of one row from `from` to `to`, red and blue trading places in each (the bytes
// of premultiplied RGBA8888 become those of premultiplied ARGB32 on a little-endian machine, and
// back); four pixels a step.
void swapRedAndBlue(const uchar* from, uchar* to, int pixels);

}  // namespace velvix::qt
