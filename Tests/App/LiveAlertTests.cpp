// The microphone question at quit as a person saw it: the real program on an X server of its
// own, its window grabbed from the display. The panel holds the whole of both buttons and each
// label is whole inside its button, at one pixel a point and in a smaller window.

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "Support/SupportFolder.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Eventually.hpp"
#include "TestSupport/TempFolder.hpp"
#include "TestSupport/XScreen.hpp"

namespace velvix {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool near(QRgb pixel, int r, int g, int b, int tolerance) {
  return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
         std::abs(qBlue(pixel) - b) <= tolerance;
}
bool panel(QRgb p) {
  return near(p, 30, 30, 32, 8);
}
bool accent(QRgb p) {
  return qBlue(p) > 220 && qRed(p) < 70 && qGreen(p) > 100 && qGreen(p) < 170;
}
bool plainButton(QRgb p) {
  return near(p, 64, 64, 66, 14);
}
bool label(QRgb p) {
  return qRed(p) > 170 && qGreen(p) > 170 && qBlue(p) > 170;
}

// The bounds of the pixels `is` picks in `area`, when there are enough of them to be a shape.
std::optional<QRect> boundsOf(const QImage& image, const QRect& area, bool (*is)(QRgb)) {
  QRect bounds;
  int count = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (is(image.pixel(x, y))) {
        bounds |= QRect(x, y, 1, 1);
        ++count;
      }
  if (count < 20) return std::nullopt;
  return bounds;
}

// The share of the pixels of a row's span that are the panel's.
double panelShare(const QImage& image, int y, int left, int right) {
  int on = 0;
  for (int x = left; x <= right; ++x) on += panel(image.pixel(x, y));
  return double(on) / (right - left + 1);
}

// Both buttons of the question whole on the panel, with room around each label.
void expectWholeQuestion(const QImage& shot, const std::string& what) {
  // The default button, in the accent, above the Dock.
  const auto unmute = boundsOf(shot, QRect(0, 0, shot.width(), shot.height() * 2 / 3), accent);
  ASSERT_TRUE(unmute) << what;
  const int middle = unmute->center().y();
  // The other button, right of it on the same row.
  QRect row(unmute->right() + 1, unmute->top() + 2, shot.width() - unmute->right() - 1, unmute->height() - 4);
  const auto leave = boundsOf(shot, row, plainButton);
  ASSERT_TRUE(leave) << what;
  const QRect buttons[] = {*unmute, QRect(leave->left(), unmute->top(), leave->width(), unmute->height())};
  for (const QRect& button : buttons) {
    const std::string which = what + ", the button at x " + std::to_string(button.x());
    // The panel goes on below it and beside it.
    EXPECT_GT(panelShare(shot, button.bottom() + 3, button.left(), button.right()), 0.8) << which;
    EXPECT_TRUE(panel(shot.pixel(button.right() + 3, middle))) << which;
    // Its label stands inside it, clear of both ends.
    const auto text = boundsOf(shot, button.adjusted(1, 2, -1, -2), label);
    ASSERT_TRUE(text) << which;
    EXPECT_GE(text->left() - button.left(), 3) << which;
    EXPECT_GE(button.right() - text->right(), 3) << which;
  }
}

TEST(LiveAlerts, TheMicrophoneQuestionIsWholeOnTheLiveWindowAtBothSizes) {
  test::TempFolder home;
  const auto settingsFile = home.path() / "Library" / "Preferences" / "com.kolvi.velvix.json";
  std::filesystem::create_directories(settingsFile.parent_path());
  std::ofstream(settingsFile) << R"({"hasCompletedOnboarding": true, "terminalShellIntegrationAsked": true,)"
                              << R"( "debugLogging": true})";
  const test::XScreen screen;
  ASSERT_FALSE(screen.name.empty());
  auto run = [&](const std::string& program, const std::vector<std::string>& arguments) {
    return screen.run(program, arguments);
  };
  test::ChildProcess velvix(
      std::string(VELVIX_BINARY_DIR) + "/velvix", {},
      {{"VELVIX_HOME", home.path().string()}, {"DISPLAY", screen.name}, {"QT_QPA_PLATFORM", "xcb"}});
  const std::string window = screen.windowNamed("Simulated desktop");
  ASSERT_FALSE(window.empty());
  const auto debugLog = SupportFolder::path(home.path()) / "debug.log";
  ASSERT_TRUE(test::eventually([&] { return readFile(debugLog).find(" state: ") != std::string::npos; }));
  ASSERT_TRUE(run("/usr/bin/xdotool", {"windowfocus", "--sync", window}));
  ASSERT_TRUE(run("/usr/bin/xdotool", {"mousemove", "700", "500"}));
  ASSERT_TRUE(run("/usr/bin/xdotool", {"key", "F5"}));  // the microphone key: Velvix mutes
  ASSERT_TRUE(test::eventually(
      [&] { return readFile(settingsFile).find(R"("micMuteHeldByVelvix": true)") != std::string::npos; }));
  // Quit Velvix from its status menu, at the right end of the menu bar (the window is at one
  // pixel a point), clicked until the window takes the clicks.
  ASSERT_TRUE(test::eventually([&] {
    return readFile(debugLog).find("quit: asking whether to unmute") != std::string::npos ||
           (run("/usr/bin/xdotool", {"mousemove", "1417", "12", "click", "1", "sleep", "0.5", "mousemove",
                                     "1255", "172", "click", "1"}) &&
            false);
  }));

  for (const auto& [width, height] : {std::pair{1440, 900}, std::pair{900, 563}}) {
    const std::string what = "the window at " + std::to_string(width);
    ASSERT_TRUE(
        run("/usr/bin/xdotool", {"windowsize", window, std::to_string(width), std::to_string(height)}));
    const auto picture = home.path() / ("question-" + std::to_string(width) + ".png");
    QImage shot;
    // Grabbed once the window has taken its size and drawn the question at it.
    ASSERT_TRUE(test::eventually([&] {
      return run(std::string(VELVIX_BINARY_DIR) + "/velvix_screen_grab",
                 {picture.string(), "0", "0", std::to_string(width), std::to_string(height)}) &&
             shot.load(QString::fromStdString(picture.string())) &&
             !label(shot.pixel(width - 1, height - 1)) &&
             // and the question drawn again at that size (a loaded machine takes a moment)
             boundsOf(shot.convertToFormat(QImage::Format_RGB32), QRect(0, 0, width, height * 2 / 3), accent);
    })) << what;
    expectWholeQuestion(shot.convertToFormat(QImage::Format_RGB32), what);
  }
  ::kill(velvix.pid(), SIGTERM);
  EXPECT_EQ(velvix.waitForExit(), 0);
}

}  // namespace
}  // namespace velvix
