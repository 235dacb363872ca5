#include "Platform/Qt/ElidedText.hpp"

#include <QFontMetricsF>

namespace velvix::qt {

namespace {

// Whether the character may be drawn without moving the pen: marks sit on the character before
// them, and format and control characters draw nothing. Every other character takes room.
bool mayTakeNoRoom(QChar c) {
  switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Other_Surrogate:  // judged by the pair, which Qt measures
      return true;
    default:
      return false;
  }
}

}  // namespace

QString elidedRight(const QFontMetricsF& metrics, const QString& text, double width) {
  // In no width a text shows whole if it takes no room, and otherwise not at all, since not even
  // the ellipsis fits. Qt learns which by shaping all of it: a first show of thousands of narrow
  // cells spent a sixth of its drawing on titles that came out empty. Qt keeps a text of one
  // character whole whatever its width, and reads U+009C as the end of the text's first variant:
  // those it answers itself.
  if (width <= 0 && text.size() > 1 && !text.contains(QChar(0x9c))) {
    for (QChar c : text)
      if (!mayTakeNoRoom(c)) return QString();
  }
  return metrics.elidedText(text, Qt::ElideRight, width);
}

}  // namespace velvix::qt
