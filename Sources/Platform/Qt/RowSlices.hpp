#pragma once
// Paints an area in bands of at most 64 device rows. Qt's raster engine hands every blend of 96
// spans or more (rows, for a plain fill) to its worker threads, in pieces of 64: for one HUD still,
// waking them costs the painting thread more than the copy itself, and for a frame of a panel as
// large as the screen (some twenty pieces each of the frost, the veil and the cells) the wake-ups
// and hand-overs cost a chord more processor time than the wait they save. Each band is the same
// drawing clipped to the band, so the pixels are those of one drawing.

#include <functional>

#include <QBrush>

class QColor;
class QPainter;
class QRectF;

namespace velvix::qt {

// Bands of whole points fall on whole device rows: the painter only moves and scales, by a
// whole factor.
bool slicesExactly(const QPainter& painter);

// Calls `paint` once per band of `area` (the painter's coordinates, taken to whole points), with
// the painter clipped to the band; once, unclipped, where bands would not fall on whole rows.
void paintInRowSlices(QPainter& painter, const QRectF& area, const std::function<void()>& paint);

// A brush of one colour that Qt blends on the painting thread into a premultiplied picture (the
// icons' and shadows' own): a gradient whose stops are that colour. There Qt hands a plain
// colour's blend to its workers but not a gradient's, and the outline of an antialiased stroke is
// hundreds of one-pixel spans that no band keeps below the count. Onto an opaque picture (the
// screen's) a gradient too is handed over, and bands are still needed. On either the pixels are
// those of the plain colour.
QBrush brushBlendedInPlace(const QColor& colour);

}  // namespace velvix::qt
