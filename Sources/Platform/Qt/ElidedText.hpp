#pragma once
// A single line of text cut to a width with an ellipsis at its end, as Qt's font metrics cut it,
// without shaping the text where the answer is known before: a box with no width at all.

#include <QString>

class QFontMetricsF;

namespace velvix::qt {

// `text` as it fits in `width` with an ellipsis at the end, or whole where it fits: what
// QFontMetricsF::elidedText answers for Qt::ElideRight.
QString elidedRight(const QFontMetricsF& metrics, const QString& text, double width);

}  // namespace velvix::qt
