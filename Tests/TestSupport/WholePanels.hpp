#pragma once
// Pictures of a panel as the window onto the desktop composes it, for checking it is whole: each
// of its buttons inside the panel, drawn where it lies (not what lies beneath), and as large as
// its label needs, at whatever scale the window shows the simulated screen.

#include <string>

#include <QImage>

namespace velvix::qt {
class SimDesktopView;
}

namespace velvix::test {

// The window onto the desktop as it shows now.
QImage pictureOf(qt::SimDesktopView& view);
// Checks the panel whose window is named `windowName` against `beneath`, a picture of the view
// taken before it showed; `what` names it in failures. The number of buttons checked (those
// scrolled out of view are not).
int expectWholeButtons(qt::SimDesktopView& view, const QImage& beneath, const std::string& windowName,
                       const std::string& what);

}  // namespace velvix::test
