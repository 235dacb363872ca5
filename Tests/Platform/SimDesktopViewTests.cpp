#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include "Core/DockController.hpp"
#include "Core/Preferences.hpp"
#include "Input/SwitcherController.hpp"
#include "Platform/Qt/QtImageConversion.hpp"
#include "Platform/Qt/SimDesktopPainter.hpp"
#include "Platform/Qt/SimDesktopPicture.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Qt/SimWindowPainter.hpp"
#include "Platform/Simulated/SampleDesktop.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimDesktopScene.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Simulated/SimMainLoop.hpp"
#include "Platform/Simulated/SimSystemSettings.hpp"
#include "Platform/Simulated/SimTitleBar.hpp"
#include "TestSupport/AppWorld.hpp"
#include "TestSupport/QtTestApplication.hpp"
#include "TestSupport/Waits.hpp"
#include "UI/HUD/HUDController.hpp"
#include "UI/HUD/HUDModel.hpp"
#include "UI/Panels/DockPreviewPanel.hpp"

namespace velvix {
namespace {

using qt::SimDesktopView;

void type(QWidget& view, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent event(type, key, modifiers);
  QCoreApplication::sendEvent(&view, &event);
}

// The title of the window the view shows in front.
std::string frontTitle(const SimDesktopView& view, const sim::SimDesktop& desktop) {
  const auto* front = view.scene().frontWindow();
  const sim::SimWindow* window = front ? desktop.window(front->number) : nullptr;
  return window ? window->title.value_or("") : "(none)";
}

TEST(SimulatedDesktop, TypingTheChordIntoTheWindowSwitchesAndTheWindowShowsIt) {
  test::AppWorld w;
  auto mail = w.launchApp("com.apple.mail", "Mail", {"Inbox"});
  auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries"});
  auto editor = w.launchApp("com.example.editor", "Editor", {"main.cpp"});
  w.launch();
  for (auto pid : {mail, notes, editor}) {
    w.desktop.activate(pid);
    w.pause(2);
  }
  SimDesktopView view(w.desktop);
  view.resize(720, 450);
  w.services().placement->fill(&view);

  type(view, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  type(view, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  type(view, QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier);
  w.pause(test::kPastHUDReveal);
  EXPECT_TRUE(w.hudVisible());
  type(view, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  type(view, QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier);
  type(view, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  w.pause(1.5);

  EXPECT_EQ(w.frontmostPid(), mail);
  QImage image(view.size(), QImage::Format_ARGB32);
  view.render(&image);
  const auto* front = view.scene().frontWindow();
  ASSERT_TRUE(front);
  EXPECT_EQ(frontTitle(view, w.desktop), "Inbox");
  // The front window is drawn with its marking: the highlight colour on its frame.
  const QPointF corner = view.toView({front->frame.x + front->frame.width / 2, front->frame.maxY()});
  const QColor edge = image.pixelColor(corner.toPoint() - QPoint(0, 1));
  EXPECT_GT(edge.red(), 200);
  EXPECT_GT(edge.green(), 150);
  EXPECT_LT(edge.blue(), 120);
}

// The regions the view was painted in, in order.
struct PaintLog : QObject {
  std::vector<QRegion> regions;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
    return false;
  }
};

// The view is told of the desktop's changes: at rest nothing wakes the loop, a change shows at
// the next turn, and a paint of part of a changed screen (the region a panel uncovers) is
// followed by one of the rest of what changed, so no part keeps showing the previous state.
TEST(SimulatedDesktop, TheViewFollowsChangesWithoutLookingAndNeverStaysPartlyDrawn) {
  test::ensureQtApplication();
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  const auto mail = desktop.launch({.bundleID = "com.apple.mail", .name = "Mail"});
  desktop.addWindow(mail, {.title = "Inbox", .bounds = {100, 100, 600, 400}});
  const auto notes = desktop.launch({.bundleID = "com.example.notes", .name = "Notes"});
  desktop.addWindow(notes, {.title = "Groceries", .bounds = {300, 200, 600, 400}});
  desktop.activate(notes);
  SimDesktopView view(desktop);
  view.resize(720, 450);
  view.show();
  PaintLog paints;
  view.installEventFilter(&paints);
  loop.advance(1);
  QCoreApplication::processEvents();
  const auto fired = loop.timersFired();
  loop.advance(10);
  EXPECT_EQ(loop.timersFired(), fired);

  desktop.activate(mail);
  loop.runUntilIdle();
  EXPECT_EQ(frontTitle(view, desktop), "Inbox");

  QCoreApplication::processEvents();
  desktop.activate(notes);
  paints.regions.clear();
  view.repaint(QRect(10, 10, 40, 40));
  loop.runUntilIdle();
  QCoreApplication::processEvents();
  ASSERT_GE(paints.regions.size(), 2u);
  EXPECT_FALSE(QRegion(view.rect()).subtracted(paints.regions.front()).isEmpty());
  // Both windows' places, where the change shows, are painted by the next turn; the rest of the
  // view, which did not change, is not.
  QRegion painted, changed;
  for (const QRegion& region : paints.regions) painted += region;
  for (const auto& w : view.scene().windows)
    changed += QRectF(view.toView(w.frame.origin()), view.toView({w.frame.maxX(), w.frame.maxY()})).toRect();
  EXPECT_TRUE(changed.subtracted(painted).isEmpty());
  EXPECT_FALSE(QRegion(view.rect()).subtracted(painted).isEmpty());
  EXPECT_EQ(frontTitle(view, desktop), "Groceries");
}

// How many pixels of `within` (less `except`) differ between two pictures of the screen together
// with their four neighbours: a window edge at a fraction of a pixel may blend with a different
// neighbour along its one-pixel line, but a missing or extra piece of a window shows as a patch.
int differingPatches(const QImage& a, const QImage& b, const QRect& within, const QRectF& except = {}) {
  const auto differs = [&](int x, int y) {
    const QColor one = a.pixelColor(x, y), other = b.pixelColor(x, y);
    return std::max({std::abs(one.red() - other.red()), std::abs(one.green() - other.green()),
                     std::abs(one.blue() - other.blue())}) > 24;
  };
  const QRect inner = within.adjusted(1, 1, -1, -1) & a.rect().adjusted(1, 1, -1, -1);
  int patches = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x)
      patches += !except.contains(x, y) && differs(x, y) && differs(x - 1, y) && differs(x + 1, y) &&
                 differs(x, y - 1) && differs(x, y + 1);
  return patches;
}

// The view draws again only what changed of the screen: after each change the screen it holds is
// the screen drawn whole.
// Without the window onto the desktop the picture draws a screen of its own: asked again over an
// unchanged desktop it is the picture made before, and once a window comes forward it is what a
// picture made afresh shows.
TEST(SimulatedDesktop, APictureOfItsOwnScreenFollowsTheDesktopWhenAskedAgain) {
  test::ensureQtApplication();
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  const auto notes = desktop.launch({.bundleID = "com.example.notes", .name = "Notes"});
  const auto back = desktop.addWindow(notes, {.title = "Back", .bounds = {100, 100, 500, 360}});
  desktop.addWindow(notes, {.title = "Front", .bounds = {300, 200, 500, 360}});
  qt::SimDesktopPicture picture(desktop);
  const Rect frame{200, 150, 500, 300};
  const auto first = picture.beneath(frame, 0.2);
  const auto again = picture.beneath(frame, 0.2);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(qt::toQImage(*again), qt::toQImage(*first));
  desktop.raiseWindow(back);
  const auto raised = picture.beneath(frame, 0.2);
  const auto afresh = qt::SimDesktopPicture(desktop).beneath(frame, 0.2);
  ASSERT_TRUE(raised && afresh);
  EXPECT_EQ(qt::toQImage(*raised), qt::toQImage(*afresh));
  EXPECT_NE(qt::toQImage(*raised), qt::toQImage(*first));
  // Drawn again only where the scene changed, its screen is pixel for pixel one drawn whole.
  const Rect most{0, 0, 1000, 700};
  desktop.window(back)->bounds = {20, 40, 640, 420};
  const auto moved = picture.beneath(most, 1);
  const auto movedAfresh = qt::SimDesktopPicture(desktop).beneath(most, 1);
  ASSERT_TRUE(moved && movedAfresh);
  EXPECT_TRUE(qt::toQImage(*moved) == qt::toQImage(*movedAfresh));
}

TEST(SimulatedDesktop, TheScreenDrawnWhereItChangedIsTheScreenDrawnWhole) {
  test::ensureQtApplication();
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  desktop.dock().start();
  const auto mail = desktop.launch({.bundleID = "com.apple.mail", .name = "Mail"});
  const auto notes = desktop.launch({.bundleID = "com.example.notes", .name = "Notes"});
  std::vector<std::int64_t> windows;
  for (int i = 0; i < 12; ++i)
    windows.push_back(desktop.addWindow(
        i % 2 ? mail : notes,
        {.title = "Window " + std::to_string(i), .bounds = {60.0 + i * 53, 60.0 + i * 31, 500, 360}}));
  desktop.activate(notes);
  SimDesktopView view(desktop);
  view.resize(1440, 900);
  qt::SimDesktopPicture picture(desktop);
  view.picture = &picture;
  view.show();
  const auto paintedWhole = [&] {
    QImage whole(1440, 900, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&whole);
    qt::SimDesktopPainter::paint(p, desktop, sim::SimDesktopScene::build(desktop), {0, 0}, 1);
    return whole;
  };
  const auto matchesWhole = [&](const char* after) {
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    const QImage whole = paintedWhole();
    const auto held = picture.beneath(sim::SimDesktopScene::build(desktop).screen, 1);
    ASSERT_TRUE(held) << after;
    EXPECT_EQ(differingPatches(qt::toQImage(*held), whole, QRect(0, 0, 1440, 900)), 0) << after;
  };
  matchesWhole("shown");
  desktop.activate(mail);
  matchesWhole("another application in front");
  desktop.raiseWindow(windows[2]);
  matchesWhole("a window raised");
  desktop.raiseWindow(windows[3]);
  matchesWhole("another window of the front application brought forward");
  desktop.raiseWindow(windows[11]);
  matchesWhole("the front application's window at the back brought forward");
  desktop.window(windows[5])->bounds = {700, 400, 420, 300};
  desktop.noteChanged();
  matchesWhole("a window moved");
  // A window moved onto another's frame hides the one behind it whole, and shows itself: the
  // screen is as without the one behind (two of the application in the back, whose front window
  // is not marked).
  desktop.window(windows[6])->bounds = desktop.window(windows[0])->bounds;
  matchesWhole("a window on another's frame");
  const QImage stacked = paintedWhole();
  const auto& order = sim::SimDesktopScene::build(desktop).windows;
  const auto at = [&](std::int64_t number) {
    return std::find_if(order.begin(), order.end(), [&](const auto& w) { return w.number == number; });
  };
  desktop.closeWindow(at(windows[6]) < at(windows[0]) ? windows[6] : windows[0]);
  EXPECT_EQ(differingPatches(paintedWhole(), stacked, QRect(0, 0, 1440, 900)), 0);
  desktop.setMinimized(windows[7], true);
  matchesWhole("a window minimised");
  desktop.closeWindow(windows[9]);
  matchesWhole("a window closed");
  const auto tile = desktop.dock().items().front().id;
  desktop.movePointer({desktop.dock().frame(tile)->midX(), desktop.dock().frame(tile)->midY()});
  matchesWhole("the pointer on a Dock icon");
  desktop.window(windows[10])->title = "Renamed";
  matchesWhole("a window renamed");
  desktop.app(notes)->hidden = true;
  matchesWhole("an application hidden");
  sim::SimSystemSettings::open(desktop, "Privacy_Accessibility");
  matchesWhole("a settings pane in front");
  desktop.accessibilityTrusted = false;
  desktop.noteChanged();
  matchesWhole("its permission withdrawn");
  desktop.window(windows[4])->spaces = {2};
  desktop.switchSpace(0, 2);
  matchesWhole("another Space");
}

// Whatever a person types on the keyboard reaches the terminal's shell: Qt names a shifted key by
// its symbol ("&" for Shift-7), which must still find its key.
TEST(SimulatedDesktop, EveryPrintableCharacterTypedIntoTheWindowHasItsKey) {
  for (char c = ' '; c <= '~'; ++c) {
    const int qtKey = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    EXPECT_GE(SimDesktopView::keyCodeFor(qtKey), 0) << "'" << c << "'";
  }
}

TEST(SimulatedDesktop, ClickingAWindowActivatesItAndADockTileBringsAMinimizedWindowBack) {
  test::AppWorld w;
  auto mail = w.launchApp("com.apple.mail", "Mail", {"Inbox"});
  auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries"});
  w.desktop.dock().start();
  auto hidden =
      w.desktop.addWindow(notes, {.title = "Old note", .bounds = {600, 300, 400, 300}, .minimized = true});
  w.desktop.window(w.desktop.windowsOf(notes).back())->bounds = {700, 100, 500, 400};  // beside Mail's
  w.launch();
  w.desktop.activate(notes);
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);
  auto click = [&](Point at) {
    const QPointF p = view.toView(at);
    QMouseEvent press(QEvent::MouseButtonPress, p, view.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, view.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    w.pause(0.1);
  };
  const auto inbox = w.desktop.windowsOf(mail).front();
  const Rect bounds = w.desktop.window(inbox)->bounds;
  click({bounds.x + 100, bounds.y + 10});  // its title bar, clear of the buttons
  EXPECT_EQ(w.frontmostPid(), mail);
  EXPECT_EQ(w.frontWindow(), inbox);

  const auto tile = std::find_if(view.scene().dock.begin(), view.scene().dock.end(),
                                 [&](const sim::SimDesktopScene::Tile& t) { return t.minimized == hidden; });
  ASSERT_NE(tile, view.scene().dock.end());
  click({tile->frame.midX(), tile->frame.midY()});
  EXPECT_FALSE(w.desktop.window(hidden)->minimized);
  EXPECT_EQ(w.frontWindow(), hidden);
}

// The title-bar buttons act on every window as a person clicks them in the window onto the
// desktop: a sample application's window zooms to fill the screen above the Dock and back,
// minimises and closes; so do Velvix's Software Update panel and the system's settings pane; and
// Control-W closes the key window of the frontmost application (a browser's tab, where it has tabs).
TEST(SimulatedDesktop, TitleBarButtonsAndControlWActOnEveryApplicationsWindows) {
  test::AppWorld w;
  const auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries", "Ideas"});
  const auto browser = w.launchApp("com.google.Chrome", "Google Chrome", {"Docs"});
  const auto docs = w.desktop.windowsOf(browser).front();
  w.desktop.window(docs)->bounds = {760, 120, 600, 400};  // beside the notes
  for (const char* title : {"Docs", "News"})
    w.desktop.addTab(docs, {.title = title, .url = "https://example.org/"});
  w.launch();
  w.desktop.activate(notes);
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);
  auto click = [&](Point at) {
    const QPointF p = view.toView(at);
    for (auto [type, held] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                              std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
      QMouseEvent event(type, p, view.mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
      QCoreApplication::sendEvent(&view, &event);
    }
    w.pause(0.1);
  };
  using Button = sim::SimTitleBar::Button;
  auto button = [&](std::int64_t window, Button which) {
    const Rect frame = w.desktop.window(window)->bounds;
    click({frame.x + sim::SimTitleBar::buttonCentreX(static_cast<int>(which)),
           frame.y + sim::SimTitleBar::kHeight / 2});
  };
  const auto ideas = w.desktop.windowsOf(notes).front(), groceries = w.desktop.windowsOf(notes).back();
  const Rect before = w.desktop.window(ideas)->bounds;
  button(ideas, Button::zoom);
  EXPECT_EQ(w.desktop.window(ideas)->bounds, (Rect{0, 24, 1440, 900 - 24 - 70}));
  button(ideas, Button::zoom);
  EXPECT_EQ(w.desktop.window(ideas)->bounds, before);
  button(ideas, Button::minimize);
  EXPECT_TRUE(w.desktop.window(ideas)->minimized);
  button(groceries, Button::close);
  EXPECT_FALSE(w.desktop.window(groceries));

  const auto update = w.desktop.application().orderFrontPanel("Software Update", "Velvix is up to date.");
  button(update, Button::close);
  EXPECT_FALSE(w.desktop.window(update));
  ASSERT_TRUE(sim::SimSystemSettings::open(w.desktop, "Privacy_Accessibility"));
  w.pause(1);
  const auto pane = w.desktop.windowsOf(*w.desktop.frontmostPid()).front();
  button(pane, Button::close);
  EXPECT_FALSE(w.desktop.window(pane));

  // Control stands for Command: Control-W in the browser closes the tab it shows, then its window.
  w.desktop.activate(browser);
  auto controlW = [&] {
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, Qt::Key_W, Qt::ControlModifier);
      QCoreApplication::sendEvent(&view, &event);
    }
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &up);
  };
  controlW();
  ASSERT_TRUE(w.desktop.window(docs));
  EXPECT_EQ(w.desktop.window(docs)->tabs.size(), 1u);
  controlW();
  EXPECT_FALSE(w.desktop.window(docs));
}

// A terminal's text takes the mouse as in a terminal: two clicks highlight a word, three its line, a
// drag what it passes over; and typing over the highlight on the prompt line replaces it there,
// through the event tap and the shell integration, as a person tries it in the window.
TEST(SimulatedDesktop, TheTerminalsTextTakesDragsAndDoubleAndTripleClicks) {
  test::AppWorld w;
  const auto terminal = w.launchApp("com.apple.Terminal", "Terminal", {"zsh"});
  const auto number = w.desktop.windowsOf(terminal).front();
  w.desktop.window(number)->bounds = {100, 100, 700, 400};
  w.desktop.window(number)->textArea =
      sim::SimTextArea{.text = "user@host ~ % ls\nnotes.txt\nuser@host ~ % echo hello world"};
  w.beforeLaunch = [](Services& s) {
    s.preferences->terminalShellIntegrationAsked.set(true);
    s.preferences->terminalShellIntegrationAllowed.set(true);
  };
  w.launch();
  w.desktop.activate(terminal);
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);
  const sim::SimTextArea& area = *w.desktop.window(number)->textArea;
  // The point of the screen where the text's character `offset` begins, on its line.
  auto pointOf = [&](std::int64_t offset) {
    const sim::SimWindow& window = *w.desktop.window(number);
    const Rect b = window.bounds;
    for (double y = b.y; y < b.maxY(); y += 1) {
      const auto inLine = qt::SimWindowPainter::textOffsetAt(window, {b.x + 20, y});
      if (!inLine || area.lineAt(*inLine) != area.lineAt(offset)) continue;
      for (double x = b.x; x < b.maxX(); x += 0.5)
        if (qt::SimWindowPainter::textOffsetAt(window, {x, y + 3}) == offset) return Point{x + 1, y + 3};
    }
    return Point{};
  };
  auto mouse = [&](QEvent::Type type, Point at, Qt::MouseButtons held) {
    const QPointF p = view.toView(at);
    QMouseEvent event(type, p, view.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
  };
  auto clicks = [&](Point at, int count) {
    for (int i = 0; i < count; ++i) {
      mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
      mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    w.pause(0.1);
  };
  const std::string text = area.text;
  const auto hello = static_cast<std::int64_t>(text.rfind("hello")),
             world = static_cast<std::int64_t>(text.rfind("world"));
  auto selected = [&] { return area.slice(area.selection).value_or("?"); };
  clicks(pointOf(hello + 2), 2);
  EXPECT_EQ(selected(), "hello");
  clicks(pointOf(hello + 2), 3);
  EXPECT_EQ(selected(), "user@host ~ % echo hello world");
  mouse(QEvent::MouseButtonPress, pointOf(world), Qt::LeftButton);
  mouse(QEvent::MouseMove, pointOf(world + 3), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, pointOf(world + 3), Qt::NoButton);
  w.pause(0.1);
  EXPECT_EQ(selected(), "wor");
  // Typed over, the highlight on the prompt line goes and the key lands in its place.
  w.pause(1);  // a click later than a double click's interval
  clicks(pointOf(hello + 2), 2);
  for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(&view, &event);
  }
  w.loop.runUntilIdle();
  EXPECT_EQ(area.text.substr(area.text.rfind('\n') + 1), "user@host ~ % echo x world");
}

// The Dock as a person sees it: an application that quit keeps its icon there (without the dot of
// a running one), a minimized window's title is broken between words and ellipsized, never cut
// inside a word, and help texts over the screen are dark like its panels.
TEST(SimulatedDesktop, TheDockKeepsAQuitApplicationsIconAndWholeWordsOnItsTiles) {
  test::AppWorld w;
  const auto notes = w.launchApp("com.example.notes", "Notes", {"Ideas"});
  w.desktop.app(notes)->bundlePath = "/Applications/Notes.app";
  w.desktop.dock().start();
  const auto icon = w.desktop.dock().addApplication(notes);
  w.launch();
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);
  view.show();
  const Rect frame = *w.desktop.dock().frame(icon);
  auto colourOfIcon = [&] {
    w.pause(0.2);
    QCoreApplication::processEvents();
    return view.grab().toImage().pixelColor(view.toView({frame.midX(), frame.midY()}).toPoint());
  };
  const QColor running = colourOfIcon();
  w.desktop.terminate(notes);
  w.pause(1);
  EXPECT_EQ(colourOfIcon(), running);
  EXPECT_LT(QToolTip::palette().color(QPalette::ToolTipBase).lightness(), 80);

  QFont font;
  for (int size : {6, 7, 9})
    for (double width : {30.0, 40.0, 48.0}) {
      font.setPixelSize(size);
      const QFontMetricsF metrics(font);
      const QString lines = qt::SimDesktopPainter::wordLines(metrics, "Velvix Settings", {0, 0, width, 24});
      for (QString line : lines.split('\n')) {
        if (line.endsWith(QChar(0x2026))) continue;  // ellipsized: what follows did not fit
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
          EXPECT_TRUE(word == "Velvix" || word == "Settings")
              << line.toStdString() << " at " << size << "/" << width;
      }
    }
}

TEST(SimulatedDesktop, TheWindowOpensOnePixelAPointWhenTheDisplayHasRoomElseScaledToFit) {
  const Size screen{1440, 900};
  EXPECT_EQ(SimDesktopView::openingScale(screen, {1600, 1000}), 1.0);
  EXPECT_EQ(SimDesktopView::openingScale(screen, {2560, 1440}), 1.0);  // never larger
  // A desktop panel takes 72 pixels of a 1600 x 1000 display: the height decides.
  EXPECT_NEAR(SimDesktopView::openingScale(screen, {1600, 928}), 888.0 / 900, 1e-9);
  EXPECT_NEAR(SimDesktopView::openingScale(screen, {1280, 800}), 760.0 / 900, 1e-9);
  EXPECT_NEAR(SimDesktopView::openingScale(screen, {1000, 900}), 988.0 / 1440, 1e-9);  // the width decides
  EXPECT_EQ(SimDesktopView::openingScale(screen, {640, 480}), 0.5);  // the smallest scale it draws at
}

// The window is the user's screen: closing it quits the application (as the program wires it).
TEST(SimulatedDesktop, ClosingTheWindowQuitsTheApplication) {
  test::AppWorld w;
  w.launch();
  SimDesktopView view(w.desktop);
  view.onClose = [&] { w.app->terminate(); };
  view.show();
  EXPECT_TRUE(view.close());
  EXPECT_TRUE(w.app->hasTerminated());
  EXPECT_EQ(w.healthLines().back(), "quit");
}

// Every channel within `tolerance` of the other colour's.
bool near(const QColor& a, const QColor& b, int tolerance = 14) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(SimulatedDesktop, TheHUDAppearsAtTheViewsScaleInsideTheViewInOnePaint) {
  test::AppWorld w;
  auto mail = w.launchApp("com.apple.mail", "Mail", {"Inbox"});
  auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries"});
  w.launch();
  for (auto pid : {mail, notes}) {
    w.desktop.activate(pid);
    w.pause(2);
  }
  SimDesktopView view(w.desktop);
  view.resize(1080, 675);  // 0.75 of the simulated screen
  view.show();
  w.services().placement->fill(&view);
  QCoreApplication::processEvents();
  PaintLog paints;
  view.installEventFilter(&paints);
  type(view, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  type(view, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  type(view, QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier);
  w.pause(test::kPastHUDReveal);
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(w.hudVisible());
  const Rect frame = *w.app->delegate().switcher()->hud().panelFrame();
  QWidget* window = view.findChild<QWidget*>(QString(HUDController::kPanelName) + ".window");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isWindow());  // composed inside the view
  EXPECT_NEAR(window->width(), frame.width * 0.75, 1);
  EXPECT_NEAR(window->height(), frame.height * 0.75, 1);
  const QRect shown(window->mapTo(&view, QPoint(0, 0)), window->size());
  // The show paints the panel's place once: what the HUD sets as it shows (the live preview's
  // cell among it) is drawn in that paint, not in a second one of the whole panel a turn later.
  ASSERT_TRUE(w.app->delegate().switcher()->hud().model().liveItemID());
  EXPECT_EQ(std::count_if(paints.regions.begin(), paints.regions.end(),
                          [&](const QRegion& region) { return region.intersects(shown); }),
            1);
  EXPECT_TRUE(view.rect().contains(shown)) << shown.x() << " " << shown.width();
  EXPECT_NEAR(shown.x(), view.toView({frame.x, frame.y}).x(), 1);
  EXPECT_NEAR(shown.y(), view.toView({frame.x, frame.y}).y(), 1);
  // The window draws the panel, frost and cells, at that scale.
  const QImage drawn = view.grab(shown).toImage();
  EXPECT_GT(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).alpha(), 200);
  EXPECT_GT(drawn.pixelColor(drawn.width() / 8, drawn.height() / 2).alpha(), 100);
  type(view, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  w.pause(1);
}

TEST(SimulatedDesktop, AScreenCaptureOfAWindowLooksLikeTheWindowOnTheDesktop) {
  test::AppWorld w;
  auto notes = w.launchApp("com.example.notes", "Notes", {});
  const auto shopping = w.desktop.addWindow(notes, {.title = "Shopping", .bounds = {100, 100, 600, 400}});
  w.desktop.addWindow(notes, {.title = "Ideas", .bounds = {760, 100, 600, 400}});  // in front
  w.launch();
  w.desktop.activate(notes);
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);  // one pixel per point
  QImage screen(view.size(), QImage::Format_ARGB32);
  view.render(&screen);
  const auto still = w.desktop.renderWindow(shopping, 600, 400);
  ASSERT_TRUE(still);
  const QImage capture = qt::toQImage(*still);
  const QPointF origin = view.toView({100, 100});
  // The title bar, the body and a line of its text look the same in both.
  for (const QPoint at : {QPoint(300, 14), QPoint(300, 200), QPoint(20, 150), QPoint(590, 390)})
    EXPECT_TRUE(near(capture.pixelColor(at), screen.pixelColor((origin + QPointF(at)).toPoint())))
        << at.x() << "," << at.y();
  // And another application's window does not look like it.
  auto mail = w.launchApp("com.apple.mail", "Mail", {"Inbox"});
  const auto inbox = w.desktop.windowsOf(mail).front();
  const QImage other = qt::toQImage(*w.desktop.renderWindow(inbox, 600, 400));
  EXPECT_FALSE(near(other.pixelColor(590, 390), capture.pixelColor(590, 390)));

  // Taken again, unchanged (raised, but the same window), it is the same still; renamed, a new one.
  w.desktop.raiseWindow(shopping);
  EXPECT_EQ(w.desktop.renderWindow(shopping, 600, 400)->bits(), still->bits());
  w.desktop.window(shopping)->title = "Shopping list";
  const auto renamed = w.desktop.renderWindow(shopping, 600, 400);
  EXPECT_NE(renamed->bits(), still->bits());
  EXPECT_FALSE(renamed->samePixels(*still));
}

// A browser window of hundreds of tabs shows them as a browser does: no narrower than a tab that
// reads as one, and those around the active tab, wherever in the strip it is.
TEST(SimulatedDesktop, ABrowserWindowOfHundredsOfTabsShowsTheTabsAroundItsActiveOne) {
  test::AppWorld w;
  auto chrome = w.launchApp("com.google.Chrome", "Google Chrome", {});
  const auto window = w.desktop.addWindow(chrome, {.title = "Reading", .bounds = {0, 0, 1000, 600}});
  for (int t = 0; t < 500; ++t)
    w.desktop.addTab(
        window, {.title = "Article " + std::to_string(t), .url = "https://example.org/" + std::to_string(t)},
        false);
  w.launch();  // captures draw the windows as the desktop's window does
  for (const std::size_t active : {0, 250, 499}) {
    w.desktop.activateTab(window, active);
    const QImage picture = qt::toQImage(*w.desktop.renderWindow(window, 1000, 600));
    // Along a row just inside the tabs' tops (the strip lies below the title bar), the active tab
    // is the run of its own light colour.
    int run = 0, longest = 0;
    for (int x = 0; x < picture.width(); ++x) {
      run = picture.pixelColor(x, 35) == QColor(252, 252, 254) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 30) << "active tab " << active;
  }
}

TEST(SimulatedDesktop, TheHUDsFrostShowsWhatLiesBeneathIt) {
  test::AppWorld w;
  auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries"});
  auto mail = w.launchApp("com.apple.mail", "Mail", {"Inbox"});
  w.launch();
  w.desktop.activate(notes);
  w.pause(1);
  w.desktop.activate(mail);
  w.pause(1);
  auto& hud = w.app->delegate().switcher()->hud();
  for (auto number : w.desktop.windowsOf(notes)) w.desktop.window(number)->bounds = {1100, 30, 300, 200};
  auto frostAt = [&](Rect under) {
    for (auto number : w.desktop.windowsOf(mail)) w.desktop.window(number)->bounds = under;
    w.hold(platform::EventFlag::kCommand);
    w.tab();
    w.pause(test::kPastHUDReveal + 0.1);  // the HUD is up and drawn
    const auto still = hud.snapshot(1.0);
    w.key(platform::KeyCode::kEscape);  // nothing is activated
    w.release();
    w.pause(1);
    // Inside the frost, left of the first cell.
    return still ? qt::toQImage(*still).pixelColor(26, static_cast<int>(still->pixelHeight() / 2)) : QColor();
  };
  const QColor overWallpaper = frostAt({0, 30, 300, 200});  // Mail's window far from the HUD
  const QColor overWindow = frostAt({0, 30, 1440, 800});    // Mail's window all under it
  EXPECT_FALSE(near(overWallpaper, overWindow, 6))
      << overWallpaper.name().toStdString() << " " << overWindow.name().toStdString();
}

// At one pixel a point the screen is copied into the view in bands of rows: every row of it, also
// where only part of the view is painted, is the screen's own picture.
TEST(SimulatedDesktop, TheViewShowsEveryRowOfTheScreenWhereverItIsPainted) {
  test::AppWorld w;
  w.launchApp("com.example.notes", "Notes", {"Groceries"});
  w.launch();
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);
  qt::SimDesktopPicture picture(w.desktop);
  view.picture = &picture;
  QImage whole(view.size(), QImage::Format_ARGB32);
  view.render(&whole);
  const QImage screen =
      qt::toQImage(*picture.beneath({0, 0, 1440, 900}, 1.0)).convertToFormat(QImage::Format_ARGB32);
  // Below the menu bar, which the view draws over the screen.
  const int top = static_cast<int>(view.toView({0, 30}).y());
  for (const QRect part : {QRect(0, top, 1440, 900 - top), QRect(333, 217, 301, 259)}) {
    QImage drawn(view.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    view.render(&drawn, part.topLeft(), QRegion(part));
    for (int y = part.top(); y <= part.bottom(); ++y)
      ASSERT_EQ(drawn.copy(part.left(), y, part.width(), 1), screen.copy(part.left(), y, part.width(), 1))
          << "row " << y;
  }
}

// A panel's picture is cut from the screen the window onto the desktop drew, brought up to date
// when it is asked for: a window moved since the window was painted is in it at once.
TEST(SimulatedDesktop, ThePictureBeneathAPanelIsCutFromTheWindowsScreenBroughtUpToDate) {
  test::AppWorld w;
  auto notes = w.launchApp("com.example.notes", "Notes", {"Groceries"});
  w.launch();
  SimDesktopView view(w.desktop);
  view.resize(720, 450);
  qt::SimDesktopPicture picture(w.desktop);
  view.picture = &picture;
  QImage drawn(view.size(), QImage::Format_ARGB32);
  view.render(&drawn);
  const Rect under{400, 300, 200, 100};
  const QPoint centre = view.toView({under.midX(), under.midY()}).toPoint();
  const auto overWindow = picture.beneath(under, 1.0);
  ASSERT_TRUE(overWindow);
  // The view drew at half a pixel a point: the picture beneath is that drawing, scaled up.
  EXPECT_TRUE(near(qt::toQImage(*overWindow).pixelColor(100, 50), drawn.pixelColor(centre), 24));
  for (auto number : w.desktop.windowsOf(notes)) w.desktop.window(number)->bounds = {900, 500, 300, 200};
  const auto overWallpaper = picture.beneath(under, 1.0);
  ASSERT_TRUE(overWallpaper);
  view.render(&drawn);
  EXPECT_TRUE(near(qt::toQImage(*overWallpaper).pixelColor(100, 50), drawn.pixelColor(centre), 24));
  EXPECT_FALSE(near(qt::toQImage(*overWallpaper).pixelColor(100, 50),
                    qt::toQImage(*overWindow).pixelColor(100, 50), 24));

  // At the screen's own pixels the picture is the part of the screen under the panel, at the
  // whole pixel the panel sits on, copied: the screen is drawn over in place while a panel holds it.
  QImage halves(1440, 900, QImage::Format_ARGB32_Premultiplied);
  halves.fill(Qt::red);
  QPainter(&halves).fillRect(500, 0, 940, 900, Qt::blue);
  qt::SimDesktopPicture cut(w.desktop);
  cut.drawnBy([&] { return qt::SimDesktopPicture::Screen{&halves, 1.0, {0, 0, 1440, 900}}; });
  const auto part = cut.beneath({399.6, 300.2, 201, 100}, 1.0);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->pixelWidth(), 201);
  EXPECT_EQ(qt::toQImage(*part).pixelColor(99, 50), QColor(Qt::red));
  EXPECT_EQ(qt::toQImage(*part).pixelColor(100, 50), QColor(Qt::blue));
  EXPECT_EQ(qt::toQImage(*part).pixelColor(200, 50), QColor(Qt::blue));
  const uchar* screenPixels = halves.constBits();
  halves.fill(Qt::green);
  EXPECT_EQ(halves.constBits(), screenPixels);
  EXPECT_EQ(qt::toQImage(*part).pixelColor(100, 50), QColor(Qt::blue));
}

// Asked for fewer pixels a point than the screen has, each pixel of the picture is the mean of the
// screen's pixels under it, premultiplied, and what lies off the screen counts as black.
TEST(SimulatedDesktop, APictureCoarserThanTheScreenAveragesThePixelsUnderEachOfItsPixels) {
  test::ensureQtApplication();
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  // A screen of 3 × 1.5 points at (10, 20), 2 pixels a point: a red column and two blue ones, then
  // three clear columns with one white pixel in their middle.
  QImage screen(6, 3, QImage::Format_ARGB32_Premultiplied);
  screen.fill(Qt::transparent);
  for (int y = 0; y < 3; ++y) {
    screen.setPixel(0, y, qRgba(255, 0, 0, 255));
    screen.setPixel(1, y, qRgba(0, 0, 255, 255));
    screen.setPixel(2, y, qRgba(0, 0, 255, 255));
  }
  screen.setPixel(4, 1, qRgba(255, 255, 255, 255));
  qt::SimDesktopPicture picture(desktop);
  picture.drawnBy([&] { return qt::SimDesktopPicture::Screen{&screen, 2.0, {10, 20, 3, 1.5}}; });
  // Two thirds of a pixel a point: each pixel of the picture covers 3 × 3 of the screen's.
  const auto whole = picture.beneath({10, 20, 3, 1.5}, 2.0 / 3);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->pixelWidth(), 2);
  ASSERT_EQ(whole->pixelHeight(), 1);
  EXPECT_EQ(whole->pixel(0, 0), (RGBAPixel{85, 0, 170, 255}));  // (3 red + 6 blue) / 9
  EXPECT_EQ(whole->pixel(1, 0), (RGBAPixel{28, 28, 28, 28}));   // one white of 9
  // A point to the right: the last two columns of the second pixel lie off the screen.
  const auto shifted = picture.beneath({11, 20, 3, 1.5}, 2.0 / 3);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->pixel(0, 0), (RGBAPixel{28, 28, 113, 113}));  // 3 blue and a white of 9
  EXPECT_EQ(shifted->pixel(1, 0), (RGBAPixel{0, 0, 0, 170}));      // 6 black of 9

  // A screen that tells where it was drawn has the picture made again only there, and it comes
  // out as a picture made whole: here a block inside and a pixel at the corner, off the frame's
  // edge by a point.
  QImage large(64, 40, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < large.height(); ++y)
    for (int x = 0; x < large.width(); ++x) large.setPixel(x, y, qRgba(4 * x, 6 * y, 255 - 3 * x, 255));
  QRegion drawnSince;
  qt::SimDesktopPicture kept(desktop), anew(desktop);
  kept.drawnBy([&] { return qt::SimDesktopPicture::Screen{&large, 2.0, {0, 0, 32, 20}, &drawnSince}; });
  anew.drawnBy([&] { return qt::SimDesktopPicture::Screen{&large, 2.0, {0, 0, 32, 20}}; });
  const Rect frame{1, 0, 32, 20};
  ASSERT_TRUE(kept.beneath(frame, 0.4));
  QPainter(&large).fillRect(20, 10, 7, 6, Qt::green);
  large.setPixel(63, 39, qRgba(255, 255, 255, 255));
  drawnSince = QRegion(20, 10, 7, 6) + QRegion(63, 39, 1, 1);
  const auto again = kept.beneath(frame, 0.4), madeWhole = anew.beneath(frame, 0.4);
  ASSERT_TRUE(again && madeWhole);
  EXPECT_EQ(qt::toQImage(*again), qt::toQImage(*madeWhole));
  EXPECT_TRUE(drawnSince.isEmpty());
}

TEST(SampleDesktop, TheBuiltInDesktopHasTwoSpacesABrowserAndATerminalWithTabs) {
  test::ensureQtApplication();
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  ASSERT_EQ(sim::SampleDesktop::load(desktop, sim::SampleDesktop::builtIn()), std::nullopt);
  EXPECT_EQ(desktop.displays().front().spaces.size(), 2u);
  int tabbedWindows = 0, onOtherSpace = 0;
  for (auto number : desktop.stackingOrder()) {
    const auto* w = desktop.window(number);
    tabbedWindows += !w->tabs.empty();
    onOtherSpace += !desktop.isOnScreen(*w) && !w->minimized;
  }
  EXPECT_GE(tabbedWindows, 3);
  EXPECT_EQ(onOtherSpace, 1);
  ASSERT_TRUE(desktop.frontmostPid());
  EXPECT_EQ(desktop.app(*desktop.frontmostPid())->bundleID, "com.google.Chrome");
}

TEST(SampleDesktop, ADocumentThatIsNotOneAddsNothing) {
  sim::SimMainLoop loop;
  sim::SimDesktop desktop(loop);
  EXPECT_TRUE(sim::SampleDesktop::load(desktop, "{\"apps\": [{\"name\": \"no id\"}]}"));
  EXPECT_TRUE(sim::SampleDesktop::load(desktop, "not json"));
  EXPECT_TRUE(
      sim::SampleDesktop::load(desktop, R"({"apps": [{"bundleID": "a", "windows": [{"frame": [1, 2]}]}]})"));
  EXPECT_TRUE(desktop.apps().empty());
  EXPECT_EQ(
      sim::SampleDesktop::load(
          desktop,
          R"({"apps": [{"bundleID": "com.example.a", "windows": [{"title": "W", "frame": [0, 30, 400, 300]}]}]})"),
      std::nullopt);
  EXPECT_EQ(desktop.apps().size(), 2u);  // the application and the Dock
}

// The Dock strip drives the Dock code: resting on an icon brings up the real card panel over the
// window, and the pointer moving over that panel moves the simulated pointer.
TEST(SimulatedDesktop, TheDockStripOpensTheCardsAndThePointerOverThemCounts) {
  test::AppWorld w;
  w.desktop.dock().start();
  const auto mail = w.launchApp("com.apple.mail", "Mail", {"Drafts", "Inbox"});
  const auto icon = w.desktop.dock().addApplication(mail);
  w.launch();
  SimDesktopView view(w.desktop);
  view.resize(720, 450);
  w.services().placement->fill(&view);
  view.show();

  const Rect iconFrame = *w.desktop.dock().frame(icon);
  const QPointF onIcon = view.toView({iconFrame.midX(), iconFrame.midY()});
  QMouseEvent move(QEvent::MouseMove, onIcon, view.mapToGlobal(onIcon), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &move);
  w.pause(test::kRestOnIcon);
  const DockCardsView& cards = w.services().dock->previewPanel();
  ASSERT_TRUE(cards.isVisible());

  QWidget* panel = view.findChild<QWidget*>(QString(DockPreviewPanel::kPanelName) + ".window");
  ASSERT_TRUE(panel && panel->isVisible());
  const Rect frame = *cards.frame();
  const Point inside{frame.x + 30, frame.y + 30};
  // The display hands the move to the one window; the panel under the pointer takes it.
  const QPointF local = view.toView(inside);
  QMouseEvent overPanel(QEvent::MouseMove, local, view.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(view.windowHandle(), &overPanel);
  EXPECT_NEAR(w.desktop.pointer().x, inside.x, 2);
  EXPECT_NEAR(w.desktop.pointer().y, inside.y, 2);
  w.pause(1.0);
  EXPECT_TRUE(cards.isVisible());
}

// The key window's marking lies inside it, so it goes with the window's own place.
TEST(SimulatedDesktop, TheKeyFrameLiesInsideTheKeyWindow) {
  test::AppWorld w;
  w.desktop.activate(w.launchApp("com.apple.mail", "Mail", {"Inbox"}));
  SimDesktopView view(w.desktop);
  view.resize(1440, 900);  // one pixel a point
  const QImage image = view.grab().toImage();
  const Rect frame = w.desktop.window(w.desktop.windowsOf(*w.frontmostPid()).front())->bounds;
  auto yellowAt = [&](double x, double y) {
    const QColor c = image.pixelColor(int(x), int(y));
    return c.red() > 200 && c.green() > 150 && c.blue() < 120;
  };
  auto yellow = [&](double x) { return yellowAt(x, frame.midY()); };
  EXPECT_TRUE(yellow(frame.x + 1) && yellow(frame.maxX() - 2));
  EXPECT_FALSE(yellow(frame.x - 1) || yellow(frame.maxX()));
  // All the way round, its rounded corners and where they meet the sides included.
  const double r = qt::SimWindowPainter::kCornerRadius, in = r * (1 - std::sqrt(0.5)) + 0.5;
  EXPECT_TRUE(yellowAt(frame.x + in, frame.y + in) && yellowAt(frame.maxX() - in, frame.y + in) &&
              yellowAt(frame.x + in, frame.maxY() - in) && yellowAt(frame.maxX() - in, frame.maxY() - in));
  int sideGaps = 0;
  for (double x = frame.x + r; x < frame.maxX() - r; ++x)
    sideGaps += !yellowAt(x, frame.y + 1) + !yellowAt(x, frame.maxY() - 2);
  for (double y = frame.y + r; y < frame.maxY() - r; ++y)
    sideGaps += !yellowAt(frame.x + 1, y) + !yellowAt(frame.maxX() - 2, y);
  EXPECT_EQ(sideGaps, 0);
}

// The Dock strip as the Dock has it: the icon under the pointer named (a new picture), a quit
// application's icon without its badge, a window minimised before the separator came right of it.
TEST(SimulatedDesktop, TheDockStripNamesThePointedIconDropsAQuitOnesBadgeAndKeepsMinimizedTilesRight) {
  test::AppWorld w;
  auto& dock = w.desktop.dock();
  dock.start();
  const auto mail = w.launchApp("com.apple.mail", "Mail", {"Inbox"});
  const auto icon = dock.addApplication(mail, "3");
  w.desktop.setMinimized(w.desktop.windowsOf(mail).front(), true);
  dock.add({.kind = sim::SimDockItem::Kind::separator});
  using Scene = sim::SimDesktopScene;
  const Scene away = Scene::build(w.desktop);
  ASSERT_EQ(away.dock.size(), 3u);
  EXPECT_EQ(away.dock[1].kind, sim::SimDockItem::Kind::separator);
  EXPECT_TRUE(away.dock[2].minimized);
  w.desktop.movePointer({dock.frame(icon)->midX(), dock.frame(icon)->midY()});
  EXPECT_TRUE(Scene::build(w.desktop).dock[0].pointed);
  EXPECT_FALSE(Scene::build(w.desktop) == away);
  w.desktop.terminate(mail);
  EXPECT_EQ(Scene::build(w.desktop).dock[0].badge, std::nullopt);
}

// `count` windows of two applications stepping across each other; the first application's are
// at the back, and its pid is returned.
platform::Pid addSteppedWindows(test::AppWorld& w, int count) {
  const platform::Pid back = w.launchApp("com.apple.mail", "Mail", {});
  const platform::Pid front = w.launchApp("com.apple.Terminal", "Terminal", {});
  for (int i = 0; i < count; ++i)
    w.desktop.addWindow(i % 3 ? back : front,
                        {.title = "Window " + std::to_string(i),
                         .bounds = {20.0 + (i * 37) % 500, 40.0 + (i * 23) % 300, 640, 480}});
  w.desktop.activate(front);
  return back;
}

// Hundreds of windows stepping across each other, most showing only a sliver or a corner: the
// screen drawn from what shows of each is the screen of every window drawn whole, back to front.
TEST(SimulatedDesktop, WindowsDrawnOnlyWhereTheyShowLookAsIfDrawnWhole) {
  test::AppWorld w;
  addSteppedWindows(w, 300);
  const auto scene = sim::SimDesktopScene::build(w.desktop);
  for (const double scale : {1.0, 1.5}) {
    const QSize size(static_cast<int>(1440 * scale), static_cast<int>(900 * scale));
    QImage drawn(size, QImage::Format_RGBA8888_Premultiplied), whole = drawn;
    drawn.fill(Qt::black);
    {
      QPainter p(&drawn);
      qt::SimDesktopPainter::paint(p, w.desktop, scene, {0, 0}, scale);
    }
    whole = drawn.copy();
    {
      QPainter p(&whole);
      p.setRenderHint(QPainter::Antialiasing);
      for (const auto& window : scene.windows) {
        const QRectF frame(window.frame.x * scale, window.frame.y * scale, window.frame.width * scale,
                           window.frame.height * scale);
        qt::SimWindowPainter::paint(p, w.desktop, *w.desktop.window(window.number), frame, scale);
        const double radius = qt::SimWindowPainter::kCornerRadius * scale;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, window.ofFrontApp ? 0 : 30));
        p.drawRoundedRect(frame, radius, radius);
      }
    }
    // Between the menu bar and the Dock, away from the key window's marking (drawn on top).
    const Rect key = scene.frontWindow()->frame;
    const QRectF marking(key.x * scale - 4, key.y * scale - 4, key.width * scale + 8, key.height * scale + 8);
    const int patches = differingPatches(
        drawn, whole, QRect(0, static_cast<int>(60 * scale), size.width(), static_cast<int>(740 * scale)),
        marking);
    EXPECT_EQ(patches, 0) << "at scale " << scale;
  }
}

// A repaint of the screen, whole or of what changed, leaves nothing of what the screen held
// before: not at the softened edges of windows in front of others, nor at those of windows
// stacked on one frame, nor at a scale that puts their edges between pixels.
TEST(SimulatedDesktop, ARepaintCoversEveryPixelWhateverWasThereBefore) {
  test::AppWorld w;
  const platform::Pid back = addSteppedWindows(w, 120);
  w.desktop.addWindow(back, {.title = "Small", .bounds = {900.5, 500.25, 200.5, 120.75}});
  const auto scene = sim::SimDesktopScene::build(w.desktop);
  for (const double scale : {1.0, 1.5, 0.75}) {
    const QSize size(static_cast<int>(std::ceil(1440 * scale)), static_cast<int>(std::ceil(900 * scale)));
    for (const QRegion& within : {QRegion(), QRegion(100, 80, 700, 500) + QRegion(850, 450, 400, 300)}) {
      const auto drawnOver = [&](QColor before) {
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        image.fill(before);
        QPainter p(&image);
        qt::SimDesktopPainter::paint(p, w.desktop, scene, {0, 0}, scale, {}, within);
        return image;
      };
      QImage overRed = drawnOver(Qt::red), overGreen = drawnOver(Qt::green);
      if (!within.isEmpty()) {
        // Outside the region asked for, the earlier pixels stay.
        QPainter p(&overGreen);
        p.setClipRegion(QRegion(overGreen.rect()).subtracted(within));
        p.drawImage(0, 0, overRed);
      }
      EXPECT_EQ(overRed, overGreen) << "at scale " << scale << (within.isEmpty() ? "" : ", in parts");
    }
  }
}

}  // namespace
}  // namespace velvix
