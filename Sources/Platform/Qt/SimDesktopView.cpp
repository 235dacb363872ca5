#include "Platform/Qt/SimDesktopView.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include "Platform/InputEvent.hpp"
#include "Platform/Qt/DisplayKeyboard.hpp"
#include "Platform/Qt/LetteredIcon.hpp"
#include "Platform/Qt/RowSlices.hpp"
#include "Platform/Qt/SimDesktopPainter.hpp"
#include "Platform/Qt/SimDesktopPicture.hpp"
#include "Platform/Qt/SimMenuBarStrip.hpp"
#include "Platform/Qt/SimMenuPanel.hpp"
#include "Platform/Qt/SimScreenLayer.hpp"
#include "Platform/Qt/SimSystemMenuTitle.hpp"
#include "Platform/Qt/SimWindowCover.hpp"
#include "Platform/Qt/SimWindowPainter.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimInput.hpp"
#include "Platform/Simulated/SimMenuBar.hpp"
#include "Platform/Simulated/SimSystemMenu.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"

namespace velvix::qt {

using platform::EventType;
using platform::InputEvent;

namespace {
// The screen's picture is opaque, in the format the painter draws into and copies out of
// fastest: onto the window's backing store (32-bit RGB or premultiplied ARGB) it is copied line
// by line, where the bytes of RGBA went through the general blender, in pieces on other threads,
// at several times the cost.
constexpr QImage::Format kScreenFormat = QImage::Format_RGB32;
// Areas to draw again past which the whole screen is drawn instead.
constexpr std::size_t kMostUnscreenedAreas = 512;
}  // namespace

SimDesktopView::~SimDesktopView() {
  desktop_.ownTitleButton = nullptr;
}

bool SimDesktopView::ownAppFrontmost() const {
  return desktop_.selfPid() != 0 && desktop_.frontmostPid() == desktop_.selfPid();
}

QRectF SimDesktopView::menuBarRect() const {
  const Rect& r = scene().menuBar;
  return {toView({r.x, r.y}), QSizeF(r.width * scale(), r.height * scale())};
}

QRectF SimDesktopView::systemMenuTitleRect() const {
  const QRectF strip = menuBarRect();
  double right = strip.right();
  if (menuBar && desktop_.sessionInFront()) {
    const QRectF status = SimMenuBarStrip::layout(*menuBar, strip, scale(), ownAppFrontmost()).statusIcon;
    if (!status.isNull()) right = status.left();
  }
  return SimSystemMenuTitle::rect(strip, scale(), right);
}

bool SimDesktopView::openMenuAt(QPointF point) {
  QRectF under = systemMenuTitleRect();
  platform::Menu* menu = nullptr;
  if (under.contains(point)) {
    menu = &systemMenu_->menu();
    if (menu->willOpen) menu->willOpen();
  } else if (menuBar && desktop_.sessionInFront()) {
    menu = SimMenuBarStrip::menuAt(*menuBar, menuBarRect(), scale(), ownAppFrontmost(), point, &under);
  }
  if (!menu) return false;
  closeMenu();
  openMenu_ = std::make_unique<SimMenuPanel>(*menu, *layer_, scale());
  openMenu_->onClose = [this] {
    // It may be handling the key or click that closed it: it goes on the loop's next turn.
    if (openMenu_) openMenu_.release()->deleteLater();
    update();  // its title is no longer marked
  };
  openMenu_->onStepAcross = [this](int direction) {
    const std::vector<QRectF> titles = menuTitles();
    const auto at = std::find(titles.begin(), titles.end(), openMenuTitle_);
    if (at == titles.end() || titles.size() < 2) return;
    const auto count = static_cast<std::ptrdiff_t>(titles.size());
    const std::ptrdiff_t next = ((at - titles.begin()) + direction + count) % count;
    switchMenuTo(titles[static_cast<std::size_t>(next)].center(), true);
  };
  openMenuTitle_ = under;
  // Below its title; the panel keeps itself inside the screen at the right end.
  openMenu_->popUp(layer_->mapFrom(this, under.bottomLeft().toPoint()), focusBeforePress_);
  update();
  return true;
}

std::vector<QRectF> SimDesktopView::menuTitles() const {
  std::vector<QRectF> titles;
  QRectF status;
  if (menuBar && desktop_.sessionInFront()) {
    const auto parts = SimMenuBarStrip::layout(*menuBar, menuBarRect(), scale(), ownAppFrontmost());
    for (const auto& [rect, item] : parts.titles) titles.push_back(rect);
    status = parts.statusIcon;
  }
  titles.push_back(systemMenuTitleRect());
  if (!status.isNull()) titles.push_back(status);
  return titles;
}

void SimDesktopView::switchMenuTo(QPointF titlePoint, bool withKeyboard) {
  if (!openMenu_ || openMenu_->isHidden() || openMenuTitle_.contains(titlePoint)) return;
  focusBeforePress_ = openMenu_->returnFocus();
  const bool opened = openMenuAt(titlePoint);
  focusBeforePress_ = nullptr;
  if (opened && withKeyboard) {
    // Opened from the keyboard, its first item is picked, as the arrow keys would.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(openMenu_.get(), &down);
  }
}

void SimDesktopView::closeMenu() {
  if (openMenu_) openMenu_->closeAll();
}

bool SimDesktopView::pressedWithMenuOpen(QPointF point) {
  if (!openMenu_ || openMenu_->isHidden()) return false;
  if (openMenu_->containsInLayer(layer_->mapFrom(this, point.toPoint()))) return false;
  // A click elsewhere closes the menu and does nothing more, unless it opens another title's menu.
  const QRectF title = openMenuTitle_;
  closeMenu();
  return title.contains(point) || !menuBarRect().contains(point);
}

SimDesktopView::SimDesktopView(sim::SimDesktop& desktop, QWidget* parent)
    : QWidget(parent), desktop_(desktop), kept_(desktop) {
  setWindowTitle(kTitle);
  setObjectName("SimulatedDesktop");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Every paint covers its whole region (the screen's picture and the dark surround), so Qt need
  // not fill the window's background beneath it first: that fill cost as much as copying the
  // screen's picture again.
  setAttribute(Qt::WA_OpaquePaintEvent);
  keyboard_ = std::make_unique<DisplayKeyboard>(*this, desktop_.loop());
  layer_ = new SimScreenLayer(this);
  layer_->paintScreen = [this](QPainter& p) {
    if (screen_.isNull()) return;
    p.drawImage(screenRect().translated(-QPointF(layer_->pos())), screen_);
  };
  awayCover_ = new SimWindowCover(*layer_, [this](QPainter& p) { layer_->paintScreen(p); });
  awayCover_->setObjectName("SimulatedSessionAway");
  layer_->adopt(*awayCover_, SimScreenLayer::kAwayLevel, [this] { coverWhileAway(); });
  // Help texts over the simulated screen (the Dock's cards, the switcher, the status item) are
  // dark like the panels they belong to, not the toolkit's light ones.
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, QColor(44, 44, 48));
  tips.setColor(QPalette::ToolTipText, QColor(235, 235, 240));
  tips.setColor(QPalette::WindowText, QColor(235, 235, 240));
  tips.setColor(QPalette::Window, QColor(44, 44, 48));
  QToolTip::setPalette(tips);
  if (!desktop_.iconArt) desktop_.iconArt = &LetteredIcon::forApplication;
  if (!desktop_.textOffsetAt) desktop_.textOffsetAt = &SimWindowPainter::textOffsetAt;
  systemMenu_ = std::make_unique<sim::SimSystemMenu>(desktop_);
  desktop_.ownTitleButton = [this](std::int64_t number, sim::SimTitleBar::Button button) {
    return pressedTitleButton(number, button);
  };
  watch_ = desktop_.watchChanges([this] { changed(); });
  refresh();
  const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1440, 900);
  const Rect& shown = scene().screen;
  const double opening = openingScale(shown.size(), {1.0 * available.width(), 1.0 * available.height()});
  resize(static_cast<int>(std::floor(shown.width * opening)),
         static_cast<int>(std::floor(shown.height * opening)));
  fitScreenLayer();
  if (qApp) qApp->installEventFilter(this);
}

void SimDesktopView::changed() {
  if (lookPosted_) return;
  lookPosted_ = true;
  desktop_.loop().post([view = QPointer<SimDesktopView>(this)] {
    if (view) view->look();
  });
}

void SimDesktopView::look() {
  lookPosted_ = false;
  // A paint may have worked the scene out since the change: the program's own windows follow
  // each revision all the same.
  const std::uint64_t revision = desktop_.revision();
  if (revision == lookedRevision_ && !screen_.isNull() && menuBarState() == drawnMenuBar_ &&
      composedWindows() == screenComposed_)
    return;
  lookedRevision_ = revision;
  followOwnWindows(currentScene());
  showChanges();
}

void SimDesktopView::showChanges() {
  if (!isVisible()) return;  // drawn when it shows again
  QRegion changed = drawScreenAnew();
  if (menuBarState() != drawnMenuBar_) changed += menuBarRect().toAlignedRect();
  if (!changed.isEmpty()) update(changed);
}

const sim::SimDesktopScene& SimDesktopView::currentScene() {
  const std::uint64_t revision = desktop_.revision();
  if (revision != sceneRevision_) {
    const std::vector<Rect> areas = kept_.update();
    unscreened_.insert(unscreened_.end(), areas.begin(), areas.end());
    // A screen left undrawn for many changes (the window hidden) is drawn again whole.
    if (unscreened_.size() > kMostUnscreenedAreas) unscreened_ = {kept_.scene().screen};
    sceneRevision_ = revision;
  }
  return kept_.scene();
}

double SimDesktopView::openingScale(Size screen, Size available) {
  if (!(screen.width > 0) || !(screen.height > 0)) return 1.0;
  const double fits = std::min((available.width - kFrameAllowance.width) / screen.width,
                               (available.height - kFrameAllowance.height) / screen.height);
  return std::clamp(fits, 0.5, 1.0);
}

bool SimDesktopView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Pointer events are seen once, where the display hands them to this window, before they go to
  // the panel under the pointer.
  if (watched == windowHandle() && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress)) {
    const QPointF local = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
    QWidget* panel = layer_->panelAt(layer_->mapFrom(this, local.toPoint()));
    if (type == QEvent::MouseMove && menuBarRect().contains(local)) switchMenuTo(local, false);
    if (type == QEvent::MouseMove && desktop_.sessionInFront()) {
      // Wherever it goes (over the program's panels, or over one that another window covers),
      // the simulated pointer moves too, as it would on the real screen.
      desktop_.movePointer(toSimulated(local));
      desktop_.noteInput(platform::InputEventType::mouseMoved);
    }
    if (type == QEvent::MouseButtonPress) {
      if (pressedWithMenuOpen(local)) return true;
      focusBeforePress_ = QApplication::focusWidget();
      // A press on a title of the strip opens its menu before the press would give this view
      // the keyboard: the field being typed into keeps its selection for Cut and Copy.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !panel && openMenuAt(local)) {
        focusBeforePress_ = nullptr;
        return true;
      }
    }
    if (panel && type == QEvent::MouseButtonPress) clickedPanel(*panel);
    return QWidget::eventFilter(watched, event);
  }
  // A release goes where its press went, and a panel under the pointer may take it even when the
  // press passed through to this view: the simulated system is told of it here, where every
  // release arrives, or it would hold the button down for good (the Dock's cards stayed away).
  if (watched == windowHandle() && type == QEvent::MouseButtonRelease) {
    releasePassedPress(*static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
  }
  // Asleep or locked, the program's own keys (F2, F3) do nothing either: the keys go the one road,
  // where the session sees none of them.
  if (type == QEvent::ShortcutOverride && !desktop_.sessionInFront()) {
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && (widget == this || isAncestorOf(widget))) {
      event->accept();
      return true;
    }
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget)))
      return routeKey(*widget, *static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

SimDesktopView::MenuBarState SimDesktopView::menuBarState() const {
  if (!menuBar) return {};
  return {menuBar->mainMenu.get(), menuBar->statusMenu.get(), menuBar->statusImage, ownAppFrontmost(),
          desktop_.sessionInFront()};
}

void SimDesktopView::keepKeyboard(double seconds) {
  keyboard_->keepFor(seconds);
}

void SimDesktopView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window that opens gets the keyboard, as a window manager would give it: on a display
  // without one nobody does, and keys would reach it only under the pointer, without its shortcuts.
  keyboard_->takeWhenShown(kKeyboardTakenAtOpening);
}

void SimDesktopView::noteModifiers(std::uint64_t flags) {
  if (flags == heldFlags_) return;
  heldFlags_ = flags;
  desktop_.input().setModifiers(flags);
  // A chord's keyboard lasts as long as its modifiers are held.
  if (!(flags & platform::EventFlag::kModifiers)) keyboard_->release();
}

void SimDesktopView::followRealModifiers() {
  if (modifierWatch_.isValid() || !keyboard_->available()) return;
  modifierWatch_ = desktop_.loop().every(
      DisplayKeyboard::kWatchInterval,
      [this] {
        if (const auto real = keyboard_->modifiers()) noteModifiers(*real & heldFlags_);
        if (!heldFlags_ || isActiveWindow()) modifierWatch_.invalidate();
        refresh();
      },
      platform::TimerMode::Common);
}

bool SimDesktopView::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate && heldFlags_) followRealModifiers();
  if (event->type() != QEvent::ToolTip || !menuBar) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const auto layout = SimMenuBarStrip::layout(*menuBar, menuBarRect(), scale(), ownAppFrontmost());
  if (menuBar->statusToolTip && layout.statusIcon.contains(help->pos()))
    QToolTip::showText(help->globalPos(), QString::fromStdString(*menuBar->statusToolTip), this,
                       layout.statusIcon.toRect());
  else
    QToolTip::hideText();
  return true;
}

void SimDesktopView::clickedPanel(QWidget& panel) {
  // A click on one of the program's ordinary windows or on its alert makes the program frontmost
  // and that window key; its keyboard focus follows. The other panels do not activate.
  if (!layer_->canBeKey(&panel)) return;
  if (desktop_.selfPid() != 0) desktop_.activate(desktop_.selfPid());
  if (const auto number = layer_->windowNumber(&panel)) desktop_.raiseWindow(*number);
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !panel.isAncestorOf(focus)) panel.setFocus(Qt::MouseFocusReason);
  refresh();
}

bool SimDesktopView::pressedTitleButton(std::int64_t number, sim::SimTitleBar::Button button) {
  // A window the program draws itself closes and minimises as its key window does; others of its
  // windows (a panel the screen draws whole) are the desktop's to act on.
  const std::vector<std::int64_t> own = composedWindows();
  if (!menuBar || !menuBar->mainMenu || std::find(own.begin(), own.end(), number) == own.end()) return false;
  using Button = sim::SimTitleBar::Button;
  if (button == Button::zoom) return true;  // its windows keep their size
  // The button acts on its window as the Window menu's item does on the key window, so the
  // window closes or minimises the way Command-W and Command-M would have it.
  // A window in the back comes in front and its application with it first; that activation is
  // told on the loop's next turn, so the button acts after it (a window closed before would leave
  // the program active with no window, which opens one).
  const std::string item = button == Button::close ? "Close" : "Minimize";
  const bool wasFrontmost = ownAppFrontmost();
  if (desktop_.selfPid() != 0) desktop_.activate(desktop_.selfPid());
  desktop_.raiseWindow(number);
  std::shared_ptr<platform::Menu> menu = menuBar->mainMenu;
  if (wasFrontmost)
    menu->choose(item);
  else
    desktop_.loop().post([view = QPointer<SimDesktopView>(this), menu, item, number] {
      if (!view || !std::as_const(view->desktop_).window(number)) return;
      menu->choose(item);
      view->refresh();
    });
  return true;
}

std::vector<std::int64_t> SimDesktopView::composedWindows() const {
  std::vector<std::int64_t> numbers;
  for (const auto& [panel, number] : layer_->windowPanels()) numbers.push_back(number);
  return numbers;
}

void SimDesktopView::refresh() {
  followOwnWindows(currentScene());
  showChanges();
}

void SimDesktopView::coverWhileAway() {
  // Below the menu-bar strip, which keeps the simulated system's menu.
  const double bar = scene().menuBar.height * scale();
  const QRect under = layer_->rect().adjusted(0, static_cast<int>(std::ceil(bar)), 0, 0);
  awayCover_->cover(desktop_.sessionInFront() ? QRegion() : QRegion(under));
  if (!desktop_.sessionInFront()) awayCover_->update();
}

void SimDesktopView::followOwnWindows(const sim::SimDesktopScene& scene) {
  // Nothing to follow while the program has no windows among the others, however many there are.
  if (layer_->holdsWindows()) {
    std::vector<std::int64_t> backToFront;
    backToFront.reserve(scene.windows.size());
    for (const auto& w : scene.windows) backToFront.push_back(w.number);
    // Its windows' panels are on the screen while the screen shows their windows.
    std::vector<std::int64_t> shown = backToFront;
    std::sort(shown.begin(), shown.end());
    layer_->followWindows(
        [&shown](std::int64_t number) { return std::binary_search(shown.begin(), shown.end(), number); });
    layer_->followStacking(backToFront);
  }
  const auto own = layer_->windowPanels();
  for (const auto& [panel, number] : own) {
    const auto at = std::find_if(scene.windows.begin(), scene.windows.end(),
                                 [number = number](const auto& w) { return w.number == number; });
    // A window the screen does not show (on another Space, its application hidden) is covered
    // whole: its panel shows nothing and takes no clicks, and comes back with its window.
    QRegion covered = at == scene.windows.end() ? QRegion(panel->geometry()) : QRegion();
    if (at != scene.windows.end())
      for (auto front = at + 1; front != scene.windows.end(); ++front) {
        // Another of the program's windows in front is covered too: its title bar is the
        // screen's to draw, and its glass must not show this panel's content sharp beneath.
        const Rect r = toScreenLayer(front->frame);
        if (const QRect over = QRectF(r.x, r.y, r.width, r.height).toAlignedRect() & panel->geometry();
            !over.isEmpty())
          covered += over;
      }
    layer_->setCovered(*panel, covered);
  }
  // The keyboard is the simulated key window's: when another application comes in front (the
  // switcher, a click on its Dock icon), typing no longer reaches the program's window.
  coverWhileAway();
  const bool ownFront = ownAppFrontmost();
  if (ownWasFrontmost_ && !ownFront)
    if (layer_->canBeKey(layer_->panelHolding(QApplication::focusWidget()))) setFocus(Qt::OtherFocusReason);
  ownWasFrontmost_ = ownFront;
}

void SimDesktopView::fitScreenLayer() {
  const QRect shown = screenRect().toRect();
  if (layer_->geometry() == shown) return;
  layer_->setGeometry(shown);
  layer_->relayout();
}

void SimDesktopView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitScreenLayer();
}

Rect SimDesktopView::toScreenLayer(const Rect& simulated) const {
  const double s = scale();
  const QPointF at = toView({simulated.x, simulated.y}) - QPointF(layer_->pos());
  return {at.x(), at.y(), simulated.width * s, simulated.height * s};
}

double SimDesktopView::scale() const {
  const Rect& s = scene().screen;
  if (s.width <= 0 || s.height <= 0) return 1.0;
  return std::min(width() / s.width, height() / s.height);
}

QPointF SimDesktopView::origin() const {
  const Rect& s = scene().screen;
  return {(width() - s.width * scale()) / 2, (height() - s.height * scale()) / 2};
}

QPointF SimDesktopView::toView(Point p) const {
  return origin() + QPointF((p.x - scene().screen.x) * scale(), (p.y - scene().screen.y) * scale());
}

Point SimDesktopView::toSimulated(QPointF v) const {
  const QPointF local = (v - origin()) / scale();
  return {local.x() + scene().screen.x, local.y() + scene().screen.y};
}

Point SimDesktopView::toDisplay(Point simulated) const {
  const QPoint global = mapToGlobal(toView(simulated).toPoint());
  return {static_cast<double>(global.x()), static_cast<double>(global.y())};
}

std::uint64_t SimDesktopView::flagsFor(Qt::KeyboardModifiers modifiers) {
  std::uint64_t flags = 0;
  if (modifiers & Qt::ControlModifier) flags |= platform::EventFlag::kCommand;
  if (modifiers & Qt::AltModifier) flags |= platform::EventFlag::kOption;
  if (modifiers & Qt::ShiftModifier) flags |= platform::EventFlag::kShift;
  return flags;
}

std::int64_t SimDesktopView::keyCodeFor(int key) {
  namespace Key = platform::KeyCode;
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return Key::kTab;
    case Qt::Key_W:
      return Key::kW;
    case Qt::Key_Escape:
      return Key::kEscape;
    case Qt::Key_Left:
      return Key::kLeftArrow;
    case Qt::Key_Right:
      return Key::kRightArrow;
    case Qt::Key_Down:
      return Key::kDownArrow;
    case Qt::Key_Up:
      return Key::kUpArrow;
    case Qt::Key_A:
      return 0;
    case Qt::Key_S:
      return 1;
    case Qt::Key_D:
      return 2;
    case Qt::Key_Q:
      return 12;
    case Qt::Key_Space:
      return 49;
    case Qt::Key_Return:
      return 36;
    // The editing keys of the terminals, and F5 for the microphone (Dictation) key.
    case Qt::Key_Z:
      return 6;
    case Qt::Key_X:
      return 7;
    case Qt::Key_Backspace:
      return 51;
    case Qt::Key_Delete:
      return 117;
    case Qt::Key_Home:
      return 115;
    case Qt::Key_End:
      return 119;
    case Qt::Key_F5:
      return Key::kMicrophone;
    case Qt::Key_Enter:
      return 76;
    case Qt::Key_PageUp:
      return 116;
    case Qt::Key_PageDown:
      return 121;
    default:
      break;
  }
  // The other keys that type characters, at their places on the ANSI keyboard, so that a
  // terminal's shell receives what is typed into it.
  static const std::map<int, std::int64_t> typing{{Qt::Key_F, 3},
                                                  {Qt::Key_H, 4},
                                                  {Qt::Key_G, 5},
                                                  {Qt::Key_C, 8},
                                                  {Qt::Key_V, 9},
                                                  {Qt::Key_B, 11},
                                                  {Qt::Key_E, 14},
                                                  {Qt::Key_R, 15},
                                                  {Qt::Key_Y, 16},
                                                  {Qt::Key_T, 17},
                                                  {Qt::Key_1, 18},
                                                  {Qt::Key_2, 19},
                                                  {Qt::Key_3, 20},
                                                  {Qt::Key_4, 21},
                                                  {Qt::Key_6, 22},
                                                  {Qt::Key_5, 23},
                                                  {Qt::Key_Equal, 24},
                                                  {Qt::Key_9, 25},
                                                  {Qt::Key_7, 26},
                                                  {Qt::Key_Minus, 27},
                                                  {Qt::Key_8, 28},
                                                  {Qt::Key_0, 29},
                                                  {Qt::Key_BracketRight, 30},
                                                  {Qt::Key_O, 31},
                                                  {Qt::Key_U, 32},
                                                  {Qt::Key_BracketLeft, 33},
                                                  {Qt::Key_I, 34},
                                                  {Qt::Key_P, 35},
                                                  {Qt::Key_L, 37},
                                                  {Qt::Key_J, 38},
                                                  {Qt::Key_Apostrophe, 39},
                                                  {Qt::Key_K, 40},
                                                  {Qt::Key_Semicolon, 41},
                                                  {Qt::Key_Backslash, 42},
                                                  {Qt::Key_Comma, 43},
                                                  {Qt::Key_Slash, 44},
                                                  {Qt::Key_N, 45},
                                                  {Qt::Key_M, 46},
                                                  {Qt::Key_Period, 47},
                                                  {Qt::Key_QuoteLeft, 50},
                                                  // With Shift, Qt names the symbol, not the key.
                                                  {Qt::Key_Exclam, 18},
                                                  {Qt::Key_At, 19},
                                                  {Qt::Key_NumberSign, 20},
                                                  {Qt::Key_Dollar, 21},
                                                  {Qt::Key_AsciiCircum, 22},
                                                  {Qt::Key_Percent, 23},
                                                  {Qt::Key_Plus, 24},
                                                  {Qt::Key_ParenLeft, 25},
                                                  {Qt::Key_Ampersand, 26},
                                                  {Qt::Key_Underscore, 27},
                                                  {Qt::Key_Asterisk, 28},
                                                  {Qt::Key_ParenRight, 29},
                                                  {Qt::Key_BraceRight, 30},
                                                  {Qt::Key_BraceLeft, 33},
                                                  {Qt::Key_QuoteDbl, 39},
                                                  {Qt::Key_Colon, 41},
                                                  {Qt::Key_Bar, 42},
                                                  {Qt::Key_Less, 43},
                                                  {Qt::Key_Question, 44},
                                                  {Qt::Key_Greater, 47},
                                                  {Qt::Key_AsciiTilde, 50}};
  const auto it = typing.find(key);
  return it == typing.end() ? -1 : it->second;
}

void SimDesktopView::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (onClose) onClose();
}

bool SimDesktopView::routeKey(QWidget& receiver, QKeyEvent& key) {
  // A key handed on to one of the program's windows passes; what that window leaves goes no
  // further than this view.
  if (deliveringKey_) return &receiver == this;
  const bool press = key.type() == QEvent::KeyPress;
  const int qtKey = key.key();
  // Qt reports the modifiers as they were: a pressed modifier key is held, a released one no longer.
  std::uint64_t flags = flagsFor(key.modifiers());
  std::uint64_t modifier = 0;
  if (qtKey == Qt::Key_Control) modifier = platform::EventFlag::kCommand;
  if (qtKey == Qt::Key_Alt) modifier = platform::EventFlag::kOption;
  if (qtKey == Qt::Key_Shift) modifier = platform::EventFlag::kShift;
  flags = press ? flags | modifier : flags & ~modifier;
  noteModifiers(flags);
  if (modifier || qtKey == Qt::Key_Meta) {
    refresh();
    return true;
  }
  // A menu opened from the strip tracks the keyboard while it is open, as the system's menus do;
  // a key with Command closes it and takes the road.
  if (openMenu_ && !openMenu_->isHidden()) {
    if (!(flags & platform::EventFlag::kCommand)) {
      if (dynamic_cast<SimMenuPanel*>(&receiver)) return false;
      const std::unique_ptr<QEvent> copy(key.clone());
      deliveringKey_ = true;
      QCoreApplication::sendEvent(openMenu_.get(), copy.get());
      deliveringKey_ = false;
      return true;
    }
    closeMenu();
  }
  const std::int64_t code = keyCodeFor(qtKey);
  if (!press) {
    if (key.isAutoRepeat()) return true;
    if (desktop_.input().keyUp(code, flags) == sim::SimInput::Reached::frontApplication &&
        ownAppFrontmost() && desktop_.application().takesKeys())
      deliverToOwnApplication(key, flags);
    refresh();
    return true;
  }
  // A key typed without Command or Option carries its character, as a real key event does.
  const QString typed = key.text();
  const bool types = !(flags & (platform::EventFlag::kCommand | platform::EventFlag::kOption)) &&
                     !typed.isEmpty() && typed.at(0).isPrint();
  const auto reached = desktop_.input().send({.type = platform::EventType::keyDown,
                                              .keyCode = code,
                                              .flags = flags,
                                              .autorepeat = key.isAutoRepeat(),
                                              .text = types ? typed.toStdString() : std::string()});
  if (reached == sim::SimInput::Reached::frontApplication && ownAppFrontmost() &&
      desktop_.application().takesKeys())
    deliverToOwnApplication(key, flags);
  // A key the taps took while modifiers are held opens or steps a chord: until those modifiers are
  // released every key comes to this window, whatever takes the display's keyboard meanwhile.
  if (reached == sim::SimInput::Reached::droppedByTap && (flags & platform::EventFlag::kModifiers))
    keyboard_->hold();
  refresh();
  return true;
}

void SimDesktopView::deliverToOwnApplication(const QKeyEvent& key, std::uint64_t flags) {
  // The main menu's key equivalents first, as the application answers them before its window.
  if (key.type() == QEvent::KeyPress && (flags & platform::EventFlag::kCommand) && !key.isAutoRepeat() &&
      menuBar && menuBar->mainMenu) {
    const std::string name = QKeySequence(key.key()).toString().toLower().toStdString();
    if (platform::MenuItem* item = menuBar->mainMenu->itemForKey(name, flags);
        item && item->enabled && item->action) {
      item->action();
      return;
    }
  }
  QWidget* panel = ownKeyPanel();
  if (!panel) return;
  if (QWidget* focus = QApplication::focusWidget(); focus != panel && !panel->isAncestorOf(focus)) {
    if (key.type() != QEvent::KeyPress) return;  // a release belongs where its press went
    panel->setFocus(Qt::ActiveWindowFocusReason);
  }
  QWidget* target = QApplication::focusWidget();
  if (!target || (target != panel && !panel->isAncestorOf(target))) return;
  const std::unique_ptr<QEvent> copy(key.clone());
  deliveringKey_ = true;
  QCoreApplication::sendEvent(target, copy.get());
  deliveringKey_ = false;
}

QWidget* SimDesktopView::ownKeyPanel() const {
  const auto key = desktop_.application().keyWindow();
  if (QWidget* focused = layer_->panelHolding(QApplication::focusWidget()); focused && focused->isVisible()) {
    if (layer_->level(focused) == SimScreenLayer::kAlertLevel) return focused;
    if (key && layer_->windowNumber(focused) == key) return focused;
  }
  if (QWidget* alert = layer_->frontPanel(SimScreenLayer::kAlertLevel)) return alert;
  for (const auto& [panel, number] : layer_->windowPanels())
    if (number == key) return panel;
  return nullptr;
}

void SimDesktopView::mousePressEvent(QMouseEvent* event) {
  const bool opened = event->button() == Qt::LeftButton && openMenuAt(event->position());
  focusBeforePress_ = nullptr;
  if (opened) return;
  const Point at = toSimulated(event->position());
  if (desktop_.sessionInFront()) desktop_.movePointer(at);
  const std::uint64_t flags = flagsFor(event->modifiers());
  EventType type = event->button() == Qt::RightButton  ? EventType::rightMouseDown
                   : event->button() == Qt::LeftButton ? EventType::leftMouseDown
                                                       : EventType::otherMouseDown;
  // Presses in quick succession at one place count up, as the system counts a double and a
  // triple click.
  if (event->button() == Qt::LeftButton) {
    const bool again =
        lastPress_ && event->timestamp() >= lastPress_->timestamp &&
        event->timestamp() - lastPress_->timestamp <=
            static_cast<quint64>(QApplication::doubleClickInterval()) &&
        (event->position() - lastPress_->at).manhattanLength() <= QApplication::startDragDistance();
    clicks_ = again ? clicks_ + 1 : 1;
    lastPress_ = Press{event->position(), event->timestamp()};
  }
  desktop_.input().send({.type = type,
                         .flags = flags,
                         .location = at,
                         .clickCount = type == EventType::leftMouseDown ? clicks_ : 1});
  refresh();
}

void SimDesktopView::mouseReleaseEvent(QMouseEvent* event) {
  releasePassedPress(*event);
}

void SimDesktopView::releasePassedPress(const QMouseEvent& event) {
  // Only a press the simulated system saw is released there, and only once.
  if (event.button() != Qt::LeftButton || !desktop_.input().isMouseButtonDown()) return;
  const QPointF local = mapFromGlobal(event.globalPosition());
  desktop_.input().send({.type = EventType::leftMouseUp,
                         .flags = flagsFor(event.modifiers()),
                         .location = toSimulated(local),
                         .clickCount = clicks_});
  refresh();
}

void SimDesktopView::mouseMoveEvent(QMouseEvent* event) {
  if (!desktop_.sessionInFront()) return;
  const Point at = toSimulated(event->position());
  desktop_.movePointer(at);
  desktop_.noteInput(platform::InputEventType::mouseMoved);
  // A drag: the application under it follows the pointer (a terminal stretches its highlight).
  if (event->buttons() & Qt::LeftButton) {
    desktop_.input().send(
        {.type = EventType::leftMouseDragged, .flags = flagsFor(event->modifiers()), .location = at});
    refresh();
  }
}

QRectF SimDesktopView::screenRect() const {
  return {origin(), QSizeF(scene().screen.width * scale(), scene().screen.height * scale())};
}

void SimDesktopView::drawScreen(QPainter& p, const QRegion& region) const {
  // Copied only where the view is painted, in bands of rows: a repaint of the switcher's
  // rectangle copied the whole screen, which the painter handed to other threads in pieces
  // whatever the clip.
  const QRectF target = screenRect();
  for (const QRect& r : region)
    paintInRowSlices(p, QRectF(r) & target, [&] { p.drawImage(target, screen_); });
}

QRegion SimDesktopView::drawScreenAnew() {
  const sim::SimDesktopScene& scene = currentScene();
  if (picture && picture != followedBy_) {
    followedBy_ = picture;
    picture->drawnBy([view = QPointer<SimDesktopView>(this)]() -> std::optional<SimDesktopPicture::Screen> {
      if (!view) return std::nullopt;
      // The changes drawn for the picture show in the window at its next paint.
      if (const QRegion changed = view->drawScreenAnew(); !changed.isEmpty() && view->isVisible())
        view->update(changed);
      if (view->screen_.isNull()) return std::nullopt;
      return SimDesktopPicture::Screen{&view->screen_, view->screenPixelsPerPoint_, view->scene().screen,
                                       &view->drawnForPicture_};
    });
  }
  // The screen is drawn into a picture of its own at the device's pixels, drawn again only where
  // the scene changed: the repaints in between copy it.
  const double pixelsPerPoint = scale() * devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::ceil(scene.screen.width * pixelsPerPoint)),
                     static_cast<int>(std::ceil(scene.screen.height * pixelsPerPoint)));
  if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) {
    screen_ = QImage();
    return {};
  }
  const std::vector<std::int64_t> composed = composedWindows();
  const bool anew = screen_.size() != pixels || screenPixelsPerPoint_ != pixelsPerPoint;
  if (!anew && unscreened_.empty() && composed == screenComposed_) return {};
  const QRect whole(QPoint(0, 0), pixels);
  QRegion changed = whole;
  if (!anew) {
    std::vector<Rect> areas = std::move(unscreened_);
    // A window that became the program's own, or stopped being, is drawn otherwise.
    if (composed != screenComposed_)
      for (const auto& w : scene.windows) {
        const bool was =
            std::find(screenComposed_.begin(), screenComposed_.end(), w.number) != screenComposed_.end();
        const bool is = std::find(composed.begin(), composed.end(), w.number) != composed.end();
        if (was != is) areas.push_back(w.frame);
      }
    changed = SimDesktopPainter::pixelsReaching(areas, scene, pixelsPerPoint, whole);
  }
  unscreened_.clear();
  if (anew) {
    screen_ = QImage(pixels, kScreenFormat);
    // The wallpaper covers every pixel, unless the screen ends inside the last ones.
    if (scene.screen.width * pixelsPerPoint != pixels.width() ||
        scene.screen.height * pixelsPerPoint != pixels.height())
      screen_.fill(Qt::black);
  }
  if (!changed.isEmpty()) {
    QPainter into(&screen_);
    SimDesktopPainter::paint(into, desktop_, scene, QPointF(0, 0), pixelsPerPoint, composed,
                             changed == QRegion(whole) ? QRegion() : changed);
    SimDesktopPicture::Screen::noteDrawn(drawnForPicture_, changed, whole);
  }
  screenComposed_ = composed;
  screenPixelsPerPoint_ = pixelsPerPoint;
  // The same pixels in the view.
  QRegion shown;
  const QPointF at = screenRect().topLeft();
  const double ratio = devicePixelRatioF();
  for (const QRect& r : changed)
    shown += QRectF(at.x() + r.x() / ratio, at.y() + r.y() / ratio, r.width() / ratio, r.height() / ratio)
                 .toAlignedRect();
  return shown;
}

void SimDesktopView::paintEvent(QPaintEvent* event) {
  // A paint may come before the change was looked at (a resize, a panel uncovering the view):
  // what it draws anew that this paint does not reach is painted on the loop's next turn.
  unshown_ += drawScreenAnew();
  QPainter p(this);
  // The dark surround only where the screen's picture does not cover whole pixels.
  QRegion surround = event->region();
  if (!screen_.isNull()) {
    const QRectF target = screenRect();
    surround -=
        QRect(QPoint(static_cast<int>(std::ceil(target.left())), static_cast<int>(std::ceil(target.top()))),
              QPoint(static_cast<int>(std::floor(target.right())) - 1,
                     static_cast<int>(std::floor(target.bottom())) - 1));
  }
  for (const QRect& r : surround) p.fillRect(r, QColor(24, 24, 28));
  if (!screen_.isNull()) drawScreen(p, event->region());
  if (menuBar && desktop_.sessionInFront())
    SimMenuBarStrip::paint(p, *menuBar, menuBarRect(), scale(), ownAppFrontmost());
  SimSystemMenuTitle::paint(p, systemMenuTitleRect(), scale());
  // The title whose menu is open is marked, as a pressed title is.
  if (openMenu_ && !openMenu_->isHidden()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 38));
    p.drawRoundedRect(openMenuTitle_.adjusted(0, 2 * scale(), 0, -2 * scale()), 4 * scale(), 4 * scale());
  }
  unshown_ -= event->region();
  if (QRegion(menuBarRect().toAlignedRect()).subtracted(event->region()).isEmpty())
    drawnMenuBar_ = menuBarState();
  if (menuBarState() != drawnMenuBar_) unshown_ += menuBarRect().toAlignedRect();
  if (!unshown_.isEmpty())
    desktop_.loop().post([view = QPointer<SimDesktopView>(this)] {
      if (view) view->update(view->unshown_);
    });
}

}  // namespace velvix::qt
