#pragma once
// The window onto the simulated desktop, so that a person can use the switcher on Linux: it draws
// the simulated screen (windows of the current Space in stacking order, the frontmost application
// and window marked, the menu-bar strip, the Dock strip with icons, badges and minimized windows)
// and turns keys and clicks into events of the simulated hardware. Control stands in for
// Command and Alt for Option, so Control-Tab is the chord.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "Platform/MainLoop.hpp"
#include "Platform/MenuBar.hpp"
#include "Platform/ScreenPlacement.hpp"
#include "Platform/Simulated/SimDesktopScene.hpp"
#include "Platform/Simulated/SimTitleBar.hpp"

namespace velvix::sim {
class SimDesktop;
class SimMenuBar;
class SimSystemMenu;
}  // namespace velvix::sim

namespace velvix::qt {

class DisplayKeyboard;
class SimDesktopPicture;
class SimMenuPanel;
class SimScreenLayer;
class SimWindowCover;

class SimDesktopView final : public QWidget, public platform::ScreenPlacement {
 public:
  static constexpr const char* kTitle = "Simulated desktop";
  // The room a window manager's frame takes around the window (a title bar and thin borders),
  // which a screen's available area does not leave out.
  static constexpr Size kFrameAllowance{12, 40};
  // How long after it opens the window tries to get the display's keyboard, once it can be given.
  static constexpr double kKeyboardTakenAtOpening = 5.0;

  explicit SimDesktopView(sim::SimDesktop& desktop, QWidget* parent = nullptr);
  ~SimDesktopView() override;

  // The scale the window opens at: one pixel a point when the simulated screen and a frame fit in
  // the display's available area (what its panels leave), else as large as fits, never below half.
  static double openingScale(Size screen, Size available);

  // Where a point of the simulated screen is in this widget, and back.
  QPointF toView(Point simulated) const;
  Point toSimulated(QPointF view) const;
  Point toDisplay(Point simulated) const override;
  double displayScale() const override { return scale(); }
  void keepKeyboard(double seconds) override;
  const sim::SimDesktopScene& scene() const { return kept_.scene(); }
  // The simulated screen's area of this view, which holds the program's panels and windows.
  SimScreenLayer& screenLayer() const { return *layer_; }
  // A frame of the simulated screen in the screen layer's coordinates (at the view's scale).
  Rect toScreenLayer(const Rect& simulated) const;
  // Called when the window is closed: it is the user's screen, so the program quits.
  std::function<void()> onClose;
  // The hardware flags Qt's modifiers stand for.
  static std::uint64_t flagsFor(Qt::KeyboardModifiers modifiers);
  // The simulated key code of a Qt key (-1 when it has none).
  static std::int64_t keyCodeFor(int qtKey);
  // The program's menu bar: its main menu (while it is frontmost) and status item are drawn in
  // the menu-bar strip, a click opens them, and the main menu's key equivalents work.
  sim::SimMenuBar* menuBar = nullptr;
  // The menu a click in the strip opened, while it is open (composed on the simulated screen).
  SimMenuPanel* openMenu() const { return openMenu_.get(); }
  // Opens the menu under a point of the view, as a click there does; false when there is none.
  bool openMenuAt(QPointF point);
  void closeMenu();
  // Cut from the screen this window draws (brought up to date when it is asked for), so glass
  // panels blur it without drawing it again.
  const SimDesktopPicture* picture = nullptr;
  // The simulated system's menu, whose title the strip shows at its right.
  sim::SimSystemMenu& systemMenu() { return *systemMenu_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Tells the simulated system of the left button's release, when it was told of its press.
  void releasePassedPress(const QMouseEvent& event);
  void mouseMoveEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the simulated keyboard
  // The program's own panels and windows lie over this view: the pointer over them, clicks into
  // them and keys typed into them are the simulated system's too.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Every key typed into the window, wherever Qt's focus is, takes the simulated system's one road:
  // the event taps first, then the frontmost application. Only when that is the program, and it
  // takes keys, does the key reach its menu's key equivalents and then its key window. True when
  // the key was dealt with here.
  bool routeKey(QWidget& receiver, QKeyEvent& key);
  void deliverToOwnApplication(const QKeyEvent& key, std::uint64_t flags);
  // The panel of the program's key window: where the keyboard focus is when that is an alert or
  // the simulated key window, else the front alert, else the simulated key window's panel.
  QWidget* ownKeyPanel() const;
  // The status item's tool tip.
  bool event(QEvent* event) override;

 private:
  void refresh();
  void clickedPanel(QWidget& panel);
  // The real keyboard's modifiers, followed while another window has the display's keyboard and
  // the simulated keyboard still holds some: their release would not reach this window.
  void followRealModifiers();
  void noteModifiers(std::uint64_t flags);
  // The program's own windows take their places among the other windows of `scene`: stacked as
  // their simulated windows are, covered where others lie in front; the keyboard leaves them
  // when the program stops being frontmost.
  void followOwnWindows(const sim::SimDesktopScene& scene);
  // A press on a title-bar button of one of the program's windows: true when it was the
  // program's to act on.
  bool pressedTitleButton(std::int64_t number, sim::SimTitleBar::Button button);
  // A press while a menu is open: true when it only closed the menu.
  bool pressedWithMenuOpen(QPointF point);
  // While a menu is open, the menu of another title of the strip opens instead (the pointer moved
  // onto it, or the arrow keys stepped to it), the keyboard still going back where it was.
  void switchMenuTo(QPointF titlePoint, bool withKeyboard);
  // The strip's titles, left to right.
  std::vector<QRectF> menuTitles() const;
  // Keeps the screen layer over the simulated screen, its panels at the view's scale.
  void fitScreenLayer();
  bool ownAppFrontmost() const;
  QRectF menuBarRect() const;
  QRectF systemMenuTitleRect() const;
  double scale() const;
  QPointF origin() const;
  // Where the screen's picture lies in the view.
  QRectF screenRect() const;
  // The screen's picture, where `region` (view coordinates) asks for it.
  void drawScreen(QPainter& painter, const QRegion& region) const;

  sim::SimDesktop& desktop_;
  sim::SimKeptScene kept_;
  std::optional<std::uint64_t> sceneRevision_;  // the desktop's revision that kept_ shows
  // The scene of the desktop as it is now, brought up to date only when the desktop changed.
  const sim::SimDesktopScene& currentScene();
  // Where the scene changed since the screen was last drawn, in screen points.
  std::vector<Rect> unscreened_;
  std::unique_ptr<DisplayKeyboard> keyboard_;
  platform::Timer modifierWatch_;
  std::uint64_t heldFlags_ = 0;
  // The last press of the left button, to count a double and a triple click: by the time the
  // display gave the events, not when they were handled.
  struct Press {
    QPointF at;
    quint64 timestamp = 0;  // milliseconds
  };
  std::optional<Press> lastPress_;
  int clicks_ = 1;
  bool deliveringKey_ = false;  // a key on its way into one of the program's windows
  // The desktop tells of its changes; the view looks once on the loop's next turn, however many
  // came, and draws again only when what it shows changed. Nothing looks while nothing changes.
  std::shared_ptr<void> watch_;
  bool lookPosted_ = false;
  std::uint64_t lookedRevision_ = 0;  // the desktop's revision the last look followed
  void changed();
  void look();
  // Repaints what changed on the screen and in the menu-bar strip since they were last drawn.
  void showChanges();
  // Draws again what changed of the screen's picture since it was last drawn (all of it when its
  // size changed); the area of the view that shows the pixels drawn.
  QRegion drawScreenAnew();
  // What the menu-bar strip draws from, to tell whether it changed.
  struct MenuBarState {
    const void* mainMenu = nullptr;
    const void* statusMenu = nullptr;
    std::optional<platform::StatusImage> statusImage;
    bool ownAppFrontmost = false;
    bool sessionInFront = true;
    bool operator==(const MenuBarState&) const = default;
  };
  MenuBarState menuBarState() const;
  // The simulated windows whose content the program's panels draw over the screen.
  std::vector<std::int64_t> composedWindows() const;
  // The screen as last drawn, its pixels a point, and the composed windows it shows: a repaint of
  // the same copies it.
  QImage screen_;
  double screenPixelsPerPoint_ = 0;
  std::vector<std::int64_t> screenComposed_;
  // The picture that cuts panels' pictures from this screen, and where the screen was drawn since
  // it last cut one (its pixels).
  const SimDesktopPicture* followedBy_ = nullptr;
  QRegion drawnForPicture_;
  // The menu-bar strip as last drawn. A repaint of part of the view (the region a panel
  // uncovers) may show only part of what changed: the rest is repainted on the next turn, so no
  // part of the view keeps showing an older state.
  MenuBarState drawnMenuBar_;
  QRegion unshown_;
  std::unique_ptr<SimMenuPanel> openMenu_;
  QRectF openMenuTitle_;  // where in the strip the open menu was opened from
  // Where the keyboard was before the press being handled moved it to this view: a menu opened
  // by the press hands it back there, as the menu bar leaves the key window's focus alone.
  QPointer<QWidget> focusBeforePress_;
  bool ownWasFrontmost_ = false;
  SimScreenLayer* layer_ = nullptr;  // a child, deleted with the view
  // The screen's picture over every panel while the session is away (asleep, locked).
  SimWindowCover* awayCover_ = nullptr;  // a child of the layer
  void coverWhileAway();
  std::unique_ptr<sim::SimSystemMenu> systemMenu_;
};

}  // namespace velvix::qt
