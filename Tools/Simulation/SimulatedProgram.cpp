#include "Simulation/SimulatedProgram.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "App/ProgramScreen.hpp"
#include "App/VelvixApp.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Core/Services.hpp"
#include "Platform/Qt/SimDesktopView.hpp"
#include "Platform/Simulated/SampleDesktop.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimLauncher.hpp"
#include "Platform/Simulated/SimLoopQueue.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"
#include "Support/DebugLog.hpp"

// The display's own entry points for input, which Qt's test library drives windows with; called
// directly, so that no event loop of Qt's turns on the wall clock in between.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace velvix::simulation {

namespace {
// How long the program's socket thread may take to hand over what an extension wrote, in real
// time: far more than it ever takes, so only a hung thread reaches it.
constexpr double kSettleRealSeconds = 5.0;
// The largest step of virtual time between two turns of the window's own events.
constexpr double kLargestSlice = 0.25;
}  // namespace

SimulatedProgram::SimulatedProgram(std::filesystem::path home, double viewScale)
    : home_(std::move(home)), viewScale_(viewScale) {
  std::filesystem::create_directories(home_);
  build();
  launch();
}

SimulatedProgram::~SimulatedProgram() {
  tearDown();
}

qt::SimDesktopView* SimulatedProgram::view() {
  return screen_ ? &screen_->view() : nullptr;
}

Services* SimulatedProgram::services() {
  return app_ ? &app_->services() : nullptr;
}

void SimulatedProgram::build() {
  // A new process: a new loop whose clocks read on from the old one's, which goes with
  // everything still waiting on it.
  auto loop = std::make_unique<sim::SimMainLoop>();
  if (loop_) {
    loop->spend(loop_->elapsed());
    loop->stepWallClock(loop_->now() - loop_->uptime() -
                        (sim::SimMainLoop::kStartWallTime - sim::SimMainLoop::kStartUptime));
  }
  backgroundTimers_.reset();
  loop_ = std::move(loop);
  backgroundTimers_ = std::make_unique<sim::SimBackgroundTimers>(*loop_);
  desktop_ = std::make_unique<sim::SimDesktop>(*loop_, [this](double seconds) { loop_->spend(seconds); });
  ++desktopGeneration_;
  // The built-in sample whatever the environment says: a run is the same on every machine.
  sim::SampleDesktop::load(*desktop_, sim::SampleDesktop::builtIn());
  desktop_->extensionTraffic = [this] {
    if (app_) app_->services().browserBridge->settleConnections(kSettleRealSeconds);
  };
  messagePorts_ = std::make_unique<sim::SimMessagePorts>();
}

void SimulatedProgram::launch() {
  if (app_) return;
  VelvixAppOptions options;
  options.home = home_;
  // The resources the build installed beside the program, not whatever lies beside this copy of
  // the simulation: a replay written by a run in one folder breaks the same way in another.
  options.resources = VELVIX_PROGRAM_RESOURCES;
  options.backgroundTimers = backgroundTimers_.get();
  options.messagePorts = messagePorts_.get();
  options.simulatedSocketPeers = true;
  options.serialQueues = [this](const std::string&) -> std::unique_ptr<platform::TaskQueue> {
    return std::make_unique<sim::SimLoopQueue>(*loop_, std::make_shared<const double>(0.001));
  };
  quitting_ = false;
  app_ = std::make_unique<VelvixApp>(*desktop_, std::move(options));
  app_->onQuit = [this] { quitting_ = true; };
  screen_ = std::make_unique<ProgramScreen>(*app_, *desktop_, *loop_);
  runQuestionsThrough();
  qt::SimDesktopView& window = screen_->view();
  const Rect screen = desktop_->displays().front().frame;
  window.resize(static_cast<int>(screen.width * viewScale_), static_cast<int>(screen.height * viewScale_));
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  desktop_->workspace().setOwnActivationPolicy(platform::ActivationPolicy::Accessory);
  loop_->post([this] {
    if (app_) app_->launch();
  });
  settle();
}

void SimulatedProgram::tearDown() {
  screen_.reset();
  if (app_) app_->services().log->flush();
  app_.reset();
  // Windows the program left for deletion go now, before the desktop they point into.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SimulatedProgram::runQuestionsThrough() {
  if (!modalRelay_) modalRelay_ = std::make_unique<QObject>();
  sim::SimApplication& application = desktop_->application();
  auto shown = application.presentModal;
  application.presentModal = [this, shown](const sim::SimApplication::AlertText& alert) {
    const int depth = ++modalDepth_;
    QObject* relay = modalRelay_.get();
    auto next = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> again = next;
    *next = [this, relay, again, depth] {
      if (modalDepth_ != depth) return;  // answered meanwhile
      // The process ended, or a new one takes its place: its question goes with it, as the quit
      // ends the question's loop in the program, and what follows runs in the next copy.
      if (quitting_ || relaunchPending_) {
        desktop_->application().dismissModalAlert();
        return;
      }
      if (whileModal && whileModal()) {
        if (auto fn = again.lock()) QMetaObject::invokeMethod(relay, *fn, Qt::QueuedConnection);
      } else {
        desktop_->application().dismissModalAlert();
      }
    };
    QMetaObject::invokeMethod(relay, *next, Qt::QueuedConnection);
    const int answer = shown ? shown(alert) : -1;
    --modalDepth_;
    QCoreApplication::removePostedEvents(relay, QEvent::MetaCall);
    return answer;
  };
}

void SimulatedProgram::relaunchWhole() {
  if (app_ && !quitting_) app_->terminate(platform::Application::QuitReason::signal);
  relaunchPending_ = true;
  settle();
}

void SimulatedProgram::relaunchNow() {
  relaunchPending_ = false;
  tearDown();
  desktop_.reset();
  build();
  launch();
}

void SimulatedProgram::finishPending() {
  // A question of the program is still on the stack: what it was asked from must not go yet.
  if (modalDepth_ > 0) return;
  if (quitting_ && app_) tearDown();
  if (relaunchPending_) relaunchNow();
}

void SimulatedProgram::quitBySignal() {
  if (app_ && !quitting_) app_->terminate(platform::Application::QuitReason::signal);
  settle();
}

bool SimulatedProgram::takeRestartRequest() {
  auto& spawned = desktop_->launcher().spawned;
  if (spawned.size() <= restartsSeen_) return false;
  restartsSeen_ = spawned.size();
  return true;
}

// ---- the person ---------------------------------------------------------------------------------

Qt::KeyboardModifiers SimulatedProgram::modifierOf(Qt::Key key) const {
  switch (key) {
    case Qt::Key_Control:
      return Qt::ControlModifier;
    case Qt::Key_Shift:
      return Qt::ShiftModifier;
    case Qt::Key_Alt:
      return Qt::AltModifier;
    default:
      return Qt::NoModifier;
  }
}

void SimulatedProgram::deliverKey(bool press, Qt::Key key, const std::string& text) {
  qt::SimDesktopView* window = view();
  if (!window || !window->windowHandle()) return;
  // As the display reports them: the modifiers held before this key changed them.
  const Qt::KeyboardModifiers before = held_;
  if (const Qt::KeyboardModifiers own = modifierOf(key)) held_ = press ? (held_ | own) : (held_ & ~own);
  qt_handleKeyEvent(window->windowHandle(), press ? QEvent::KeyPress : QEvent::KeyRelease, key, before,
                    QString::fromStdString(text), false, 1);
  settle();
}

void SimulatedProgram::keyPress(Qt::Key key, const std::string& text) {
  deliverKey(true, key, text);
}

void SimulatedProgram::keyRelease(Qt::Key key, const std::string& text) {
  deliverKey(false, key, text);
}

void SimulatedProgram::mouseEvent(int type, Point simulated) {
  qt::SimDesktopView* window = view();
  if (!window || !window->windowHandle()) return;
  const QPointF local = window->toView(simulated);
  const QPointF global = window->mapToGlobal(local);
  const auto eventType = static_cast<QEvent::Type>(type);
  const Qt::MouseButton button = eventType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons state = eventType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  // Clicks apart in time: two never make a double click unless a step means one.
  eventTime_ += eventType == QEvent::MouseButtonPress ? 1000 : 10;
  qt_handleMouseEvent(window->windowHandle(), local, global, state, button, eventType, held_,
                      static_cast<int>(eventTime_));
  settle();
}

void SimulatedProgram::mouseMove(Point simulated) {
  mouseEvent(QEvent::MouseMove, simulated);
}

void SimulatedProgram::mousePress(Point simulated) {
  mouseEvent(QEvent::MouseButtonPress, simulated);
}

void SimulatedProgram::mouseRelease(Point simulated) {
  mouseEvent(QEvent::MouseButtonRelease, simulated);
}

void SimulatedProgram::click(Point simulated) {
  mouseMove(simulated);
  mousePress(simulated);
  mouseRelease(simulated);
}

void SimulatedProgram::clickWidget(QWidget& widget, QPoint at) {
  qt::SimDesktopView* window = view();
  if (!window) return;
  click(window->toSimulated(widget.mapTo(window, at)));
}

// ---- time ---------------------------------------------------------------------------------------

void SimulatedProgram::settle() {
  // What the loop runs may post events for the window, and the window's events may post work for
  // the loop: a few rounds take both as far as they go.
  for (int round = 0; round < 4; ++round) {
    loop_->runUntilIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  loop_->runUntilIdle();
  // The program asked to quit: the process ends here, as the program's own loop ends.
  finishPending();
}

void SimulatedProgram::pass(double seconds) {
  double left = seconds;
  while (left > 0) {
    const double slice = std::min(left, kLargestSlice);
    loop_->advance(slice);
    left -= slice;
    settle();
    if (afterSlice) afterSlice();
  }
  settle();
}

}  // namespace velvix::simulation
