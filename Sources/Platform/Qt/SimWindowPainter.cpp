#include "Platform/Qt/SimWindowPainter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/RowSlices.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimSystemSettings.hpp"

namespace velvix::qt {

namespace {

// One colour per application, the same in every picture of its windows.
QColor applicationColour(const sim::SimDesktop& desktop, platform::Pid owner) {
  const sim::SimApp* app = std::as_const(desktop).app(owner);
  const std::string key = app && app->bundleID ? *app->bundleID : std::to_string(owner);
  const auto hash = static_cast<std::uint32_t>(std::hash<std::string>{}(key)*2654435761u);
  return QColor::fromHsv(static_cast<int>(hash % 360), 70, 225);
}

bool isTerminal(const sim::SimWindow& window) {
  return !window.tabs.empty() && window.tabs.front().url.starts_with("/dev/");
}

QFont fontOf(double pixels, bool bold = false, bool mono = false) {
  QFont font;
  if (mono) font.setStyleHint(QFont::Monospace);
  if (mono) font.setFamily("monospace");
  font.setPixelSize(std::max(1, static_cast<int>(pixels)));
  font.setBold(bold);
  return font;
}

// Lines of "text" as soft bars, their lengths fixed by the window so each looks its own.
void paintTextLines(QPainter& p, const QRectF& area, double s, const QColor& colour, std::uint32_t seed,
                    int lines) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const QRectF shown = p.hasClipping() ? p.clipBoundingRect() : area;
  double y = area.top();
  for (int i = 0; i < lines && y + 8 * s <= area.bottom(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const double fraction = 0.45 + static_cast<double>((seed >> 16) % 50) / 100.0;
    const QRectF line(area.left(), y, area.width() * fraction, 7 * s);
    if (line.intersects(shown)) p.drawRoundedRect(line, 3 * s, 3 * s);
    y += 15 * s;
  }
}

// A tab strip holds its tabs at full width while they fit, narrower as more come, and never
// narrower than a tab that still reads as one: past that, it holds the run of tabs around the
// active one, as a browser scrolls its strip to the tab it shows. Of those, only the tabs within
// the part being drawn are drawn; a window of thousands of tabs costs what a few dozen do.
constexpr double kWidestTab = 180;    // points
constexpr double kNarrowestTab = 40;  // room for a letter of the title and its ellipsis

void paintTabStrip(QPainter& p, const sim::SimWindow& w, const QRectF& strip, double s, bool dark) {
  p.fillRect(strip, dark ? QColor(40, 40, 44) : QColor(222, 224, 230));
  const std::size_t tabs = w.tabs.size();
  if (tabs == 0) return;
  const double room = strip.width() - 16 * s;
  double width = std::min(kWidestTab * s, room / static_cast<double>(tabs));
  std::size_t first = 0, held = tabs;
  if (width < kNarrowestTab * s) {
    width = kNarrowestTab * s;
    held = std::clamp<std::size_t>(static_cast<std::size_t>(room / width), 1, tabs);
    const std::size_t active = std::min(w.activeTab, tabs - 1);
    first = std::min(active - std::min(active, held / 2), tabs - held);
  }
  // The tabs that reach the part being drawn, told by their places along the strip.
  const QRectF shown = p.hasClipping() ? p.clipBoundingRect() & strip : strip;
  if (shown.isEmpty()) return;
  const double left = strip.left() + 8 * s;
  const auto place = [&](double x) { return std::clamp((x - left) / width, 0.0, static_cast<double>(held)); };
  const auto from = first + static_cast<std::size_t>(std::floor(place(shown.left())));
  const auto to = first + static_cast<std::size_t>(std::ceil(place(shown.right())));
  p.setFont(fontOf(11 * s));
  for (std::size_t i = from; i < to; ++i) {
    const QRectF tab(left + static_cast<double>(i - first) * width, strip.top() + 4 * s, width - 4 * s,
                     strip.height() - 4 * s);
    const bool active = i == w.activeTab;
    p.setPen(Qt::NoPen);
    p.setBrush(active ? (dark ? QColor(20, 20, 22) : QColor(252, 252, 254))
                      : (dark ? QColor(56, 56, 60) : QColor(208, 210, 216)));
    p.drawRoundedRect(tab, 6 * s, 6 * s);
    p.setPen(dark ? QColor(220, 220, 224) : QColor(40, 40, 46));
    p.drawText(tab.adjusted(8 * s, 0, -6 * s, 0), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(QString::fromStdString(w.tabs[i].title), Qt::ElideRight,
                                          static_cast<int>(tab.width() - 14 * s)));
  }
}

// Where a terminal window's text lies in its frame, in points: below the title bar and its tabs.
QRectF textAreaIn(const sim::SimWindow& w, const QRectF& frame, double s) {
  QRectF body(frame.left(), frame.top() + SimWindowPainter::kTitleBarHeight * s, frame.width(),
              frame.height() - SimWindowPainter::kTitleBarHeight * s);
  if (w.tabs.size() > 1) body.setTop(body.top() + 26 * s);
  return body.adjusted(12 * s, 10 * s, -12 * s, -10 * s);
}

// A terminal's text is laid out in points and drawn scaled, so a point of the text is the same
// character at every scale (what a click there selects).
const QFont& terminalFont() {
  static const QFont font = fontOf(12, false, true);
  return font;
}

// The x of each character boundary of a line, from its start (points).
std::vector<double> boundaries(const QFontMetricsF& metrics, const QString& line) {
  std::vector<double> xs{0};
  for (int i = 0; i < line.size(); ++i) xs.push_back(metrics.horizontalAdvance(line.left(i + 1)));
  return xs;
}

// A terminal's text (what Accessibility reads) with the mouse highlight, the shell's cursor and
// its active region on the last line, the line being edited.
void paintTextArea(QPainter& p, const QRectF& area, double s, const sim::SimTextArea& text) {
  p.save();
  p.translate(area.topLeft());
  p.scale(s, s);
  p.setFont(terminalFont());
  const QFontMetricsF metrics(terminalFont());
  const QString all = QString::fromStdString(text.text);
  const QStringList lines = all.split('\n');
  const double spacing = metrics.lineSpacing();
  // The mouse highlight, line by line (UTF-16 offsets, as Qt counts them too).
  if (text.selection.length > 0) {
    qsizetype start = 0;
    for (qsizetype row = 0; row < lines.size(); ++row) {
      const qsizetype end = start + lines[row].size();
      const auto from = std::max<qsizetype>(start, text.selection.location);
      const auto to = std::min<qsizetype>(end, text.selection.location + text.selection.length);
      if (from < to) {
        const auto xs = boundaries(metrics, lines[row]);
        p.fillRect(
            QRectF(xs[from - start], row * spacing, xs[to - start] - xs[from - start], metrics.height()),
            QColor(90, 110, 170, 170));
      }
      start = end + 1;
    }
  }
  const std::string& utf8 = text.text;
  const auto newline = utf8.rfind('\n');
  const std::size_t lineBegin = newline == std::string::npos ? 0 : newline + 1;
  const double y = static_cast<double>(lines.size() - 1) * spacing;
  auto clampToLine = [&](std::size_t at) { return std::clamp(at, lineBegin, utf8.size()); };
  auto xAt = [&](std::size_t at) {
    return metrics.horizontalAdvance(QString::fromStdString(utf8.substr(lineBegin, at - lineBegin)));
  };
  const std::size_t cursor = clampToLine(text.cursor.value_or(utf8.size()));
  if (text.mark && clampToLine(*text.mark) != cursor) {
    const std::size_t from = std::min(clampToLine(*text.mark), cursor);
    const std::size_t to = std::max(clampToLine(*text.mark), cursor);
    p.fillRect(QRectF(xAt(from), y, xAt(to) - xAt(from), metrics.height()), QColor(40, 90, 220));
  }
  p.drawText(QRectF(QPointF(0, 0), area.size() / s), Qt::AlignLeft | Qt::AlignTop, all);
  // A block cursor over the character it stands before.
  const QColor pen = p.pen().color();
  p.fillRect(QRectF(xAt(cursor), y, metrics.horizontalAdvance(QLatin1Char('M')), metrics.height()),
             QColor(pen.red(), pen.green(), pen.blue(), 150));
  p.restore();
}

// A privacy pane of the system's settings: its heading, what it allows, and the program's row
// with the switch a click flips (at the places SimSystemSettings hit-tests).
void paintSettingsPane(QPainter& p, const sim::SimDesktop& desktop, const sim::SimWindow& w,
                       const QRectF& frame, double s) {
  using Settings = sim::SimSystemSettings;
  auto place = [&](const Rect& r) {
    return QRectF(frame.left() + (r.x - w.bounds.x) * s, frame.top() + (r.y - w.bounds.y) * s, r.width * s,
                  r.height * s);
  };
  const QRectF row = place(Settings::rowFrame(w.bounds));
  p.fillRect(QRectF(frame.left(), frame.top() + 28 * s, frame.width(), frame.height() - 28 * s),
             QColor(242, 242, 246));
  p.setPen(QColor(30, 30, 34));
  p.setFont(fontOf(18 * s, true));
  p.drawText(QRectF(row.left(), frame.top() + 48 * s, row.width(), 26 * s), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(Settings::title(w.settingsPane).value_or("")));
  p.setFont(fontOf(12 * s));
  p.setPen(QColor(90, 90, 100));
  p.drawText(QRectF(row.left(), frame.top() + 80 * s, row.width(), 44 * s),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QString::fromStdString(Settings::explanation(w.settingsPane)));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(row, 8 * s, 8 * s);
  p.setPen(QColor(30, 30, 34));
  p.setFont(fontOf(13 * s));
  p.drawText(row.adjusted(14 * s, 0, -70 * s, 0), Qt::AlignLeft | Qt::AlignVCenter, Settings::kRowName);
  const bool on = Settings::isOn(desktop, w.settingsPane);
  const QRectF knob = place(Settings::switchFrame(w.bounds));
  p.setPen(Qt::NoPen);
  p.setBrush(on ? QColor(40, 120, 250) : QColor(200, 200, 206));
  p.drawRoundedRect(knob, knob.height() / 2, knob.height() / 2);
  p.setBrush(Qt::white);
  const double d = knob.height() - 4 * s;
  p.drawEllipse(QRectF(on ? knob.right() - 2 * s - d : knob.left() + 2 * s, knob.top() + 2 * s, d, d));
}

}  // namespace

void SimWindowPainter::fillInBands(QPainter& p, const QRectF& rect, const QColor& colour) {
  paintInRowSlices(p, rect, [&] { p.fillRect(rect, colour); });
}

std::optional<QRectF> SimWindowPainter::straightPart(const QRectF& frame, double radius,
                                                     const QRectF& within) {
  const QRectF part = frame & within;
  if (frame.adjusted(radius, 0, -radius, 0).contains(part) ||
      frame.adjusted(0, radius, 0, -radius).contains(part))
    return part;
  return std::nullopt;
}

QPainterPath SimWindowPainter::shapeWithin(const QRectF& frame, double radius, const QRectF& within) {
  QPainterPath shape;
  if (const auto part = straightPart(frame, radius, within)) {
    shape.addRect(*part);
    return shape;
  }
  shape.addRoundedRect(frame, radius, radius);
  QPainterPath box;
  box.addRect(frame & within);
  return shape.intersected(box);
}

void SimWindowPainter::paint(QPainter& p, const sim::SimDesktop& desktop, const sim::SimWindow& w,
                             const QRectF& frame, double s) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Under many windows only slivers of this one show: what lies wholly outside them is not drawn,
  // nor are its corners rounded when no corner shows.
  const QRectF shown = p.hasClipping() ? p.clipBoundingRect() & frame : frame;
  if (shown.isEmpty()) {
    p.restore();
    return;
  }
  p.setClipPath(shapeWithin(frame, kCornerRadius * s, shown), Qt::IntersectClip);
  const bool terminal = isTerminal(w);
  const QColor colour = applicationColour(desktop, w.owner);
  // Filled only where it shows: a fill is cut into pieces for other threads by its own size, not
  // by what of it the clip lets through.
  fillInBands(p, shown, terminal ? QColor(28, 30, 34) : colour.lighter(112));

  const QRectF titleBar(frame.left(), frame.top(), frame.width(), kTitleBarHeight * s);
  if (titleBar.intersects(shown)) paintTitleBar(p, titleBar, s, w.title.value_or(""), terminal);

  QRectF body(frame.left(), titleBar.bottom(), frame.width(), frame.bottom() - titleBar.bottom());
  if (!body.intersects(shown)) {
    p.restore();
    return;
  }
  const auto seed = static_cast<std::uint32_t>(std::hash<std::string>{}(w.title.value_or("")));
  if (terminal) {
    if (w.tabs.size() > 1) {
      paintTabStrip(p, w, QRectF(body.left(), body.top(), body.width(), 26 * s), s, true);
      body.setTop(body.top() + 26 * s);
    }
    p.setFont(fontOf(12 * s, false, true));
    p.setPen(QColor(120, 220, 120));
    const QString prompt = "user@simulated ~ % ";
    const QRectF text = textAreaIn(w, frame, s);
    if (w.textArea) {
      paintTextArea(p, text, s, *w.textArea);
    } else {
      p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                 prompt + "ls\nDocuments  Projects  notes.txt\n" + prompt + "▌");
    }
  } else if (!w.tabs.empty()) {
    paintTabStrip(p, w, QRectF(body.left(), body.top(), body.width(), 30 * s), s, false);
    const QRectF address(body.left() + 10 * s, body.top() + 36 * s, body.width() - 20 * s, 22 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(address, 11 * s, 11 * s);
    const sim::SimTab& active = w.tabs[std::min(w.activeTab, w.tabs.size() - 1)];
    p.setFont(fontOf(11 * s));
    p.setPen(QColor(90, 90, 100));
    p.drawText(address.adjusted(12 * s, 0, -12 * s, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(active.url));
    const QRectF page = body.adjusted(24 * s, 72 * s, -24 * s, -12 * s);
    const QRectF heading(page.left(), page.top(), page.width(), 28 * s);
    if (heading.intersects(shown)) {
      p.setFont(fontOf(20 * s, true));
      p.setPen(QColor(30, 30, 34));
      p.drawText(heading, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(active.title));
    }
    paintTextLines(p, page.adjusted(0, 40 * s, 0, 0), s, colour.darker(140), seed, 8);
  } else if (!w.settingsPane.empty()) {
    paintSettingsPane(p, desktop, w, frame, s);
  } else {
    const QRectF page = body.adjusted(24 * s, 20 * s, -24 * s, -12 * s);
    const QRectF heading(page.left(), page.top(), page.width(), 26 * s);
    if (heading.intersects(shown)) {
      p.setFont(fontOf(18 * s, true));
      p.setPen(colour.darker(260));
      p.drawText(heading, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(w.title.value_or("")));
    }
    if (w.message.empty()) {
      paintTextLines(p, page.adjusted(0, 38 * s, 0, 0), s, colour.darker(150), seed, 6);
    } else {
      p.setFont(fontOf(13 * s));
      p.setPen(QColor(30, 30, 34));
      p.drawText(page.adjusted(0, 38 * s, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 QString::fromStdString(w.message));
    }
  }
  p.restore();
}

void SimWindowPainter::paintTitleBar(QPainter& p, const QRectF& bar, double s, const std::string& title,
                                     bool dark) {
  p.save();
  // Only what reaches the part being drawn: a sliver of a title bar skips its text and buttons.
  const QRectF shown = p.hasClipping() ? p.clipBoundingRect() & bar : bar;
  p.fillRect(shown, dark ? QColor(52, 54, 58) : QColor(236, 236, 240));
  const QColor buttons[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    const QPointF centre(bar.left() + buttonCentreX(i) * s, bar.center().y());
    const double r = kButtonRadius * s;
    if (!QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r).intersects(shown)) continue;
    p.setBrush(buttons[i]);
    p.drawEllipse(centre, r, r);
  }
  const QRectF text = bar.adjusted(76 * s, 0, -12 * s, 0);
  if (text.intersects(shown)) {
    p.setFont(fontOf(13 * s, true));
    p.setPen(dark ? QColor(220, 220, 224) : QColor(30, 30, 34));
    p.drawText(text, Qt::AlignCenter,
               p.fontMetrics().elidedText(QString::fromStdString(title), Qt::ElideRight,
                                          static_cast<int>(bar.width() - 88 * s)));
  }
  p.restore();
}

std::optional<std::int64_t> SimWindowPainter::textOffsetAt(const sim::SimWindow& w, Point at) {
  if (!w.textArea) return std::nullopt;
  const QRectF area = textAreaIn(w, QRectF(w.bounds.x, w.bounds.y, w.bounds.width, w.bounds.height), 1);
  if (!area.contains(QPointF(at.x, at.y))) return std::nullopt;
  const QFontMetricsF metrics(terminalFont());
  const QStringList lines = QString::fromStdString(w.textArea->text).split('\n');
  const auto row = std::clamp<qsizetype>(static_cast<qsizetype>((at.y - area.top()) / metrics.lineSpacing()),
                                         0, lines.size() - 1);
  qsizetype offset = 0;
  for (qsizetype i = 0; i < row; ++i) offset += lines[i].size() + 1;
  // The boundary nearest the point: a click on a character's right half stands after it.
  const auto xs = boundaries(metrics, lines[row]);
  const double x = at.x - area.left();
  qsizetype column = 0;
  for (qsizetype i = 1; i < static_cast<qsizetype>(xs.size()); ++i)
    if (x > (xs[i - 1] + xs[i]) / 2) column = i;
  return offset + column;
}

std::optional<RGBAImage> SimWindowPainter::render(const sim::SimDesktop& desktop, std::int64_t number,
                                                  int width, int height, int margin) {
  const sim::SimWindow* w = std::as_const(desktop).window(number);
  if (!w || width < 1 || height < 1) return std::nullopt;
  // Drawn on the painter's fast format and turned into bytes of the platform picture once at the
  // end: drawn in those bytes directly, every fill and line went through the general blender.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QRectF content(margin, margin, width - 2.0 * margin, height - 2.0 * margin);
  if (content.width() > 0 && content.height() > 0 && w->bounds.width > 0) {
    QPainter p(&image);
    paint(p, desktop, *w, content, content.width() / w->bounds.width);
  }
  return fromQImage(image);
}

}  // namespace velvix::qt
