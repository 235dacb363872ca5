#include "App/VelvixMain.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>

#include "App/CommandLine.hpp"
#include "App/ProgramScreen.hpp"
#include "App/QuitSignals.hpp"
#include "App/RealChromiumMirror.hpp"
#include "App/VelvixApp.hpp"
#include "Platform/Linux/FreedMemory.hpp"
#include "Platform/Linux/ProgramRelauncher.hpp"
#include "Platform/Qt/QtMainLoop.hpp"
#include "Platform/Simulated/SampleDesktop.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"
#include "Support/AppIdentity.hpp"
#include "Support/ProcessLog.hpp"
#include "VelvixChromeHost/Shared/HostChannel.hpp"

namespace velvix {
namespace {

// The home folder the relay uses too, so both find the same socket.
std::filesystem::path homeFolder() {
  std::string home = hostchannel::homeFolder();
  return home.empty() ? std::filesystem::current_path() : std::filesystem::path(home);
}

// While Qt opens the display, its complaints are held back: if the display cannot be opened Qt
// ends the program (an abort, after a page of advice about plug-ins); instead the person gets one
// line naming the display and exit status 1. Once it is open, what was held is said as usual.
class DisplayOpening {
 public:
  DisplayOpening() {
    current_ = this;
    previous_ = qInstallMessageHandler(&DisplayOpening::handle);
  }
  ~DisplayOpening() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
    for (const auto& m : held_) {
      if (previous_)
        previous_(m.type, QMessageLogContext(), m.text);
      else
        std::cerr << m.text.toStdString() << "\n";
    }
  }

 private:
  struct Held {
    QtMsgType type;
    QString text;
  };
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      const char* display = std::getenv("DISPLAY");
      if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
      std::cerr << CommandLine::displayUnreachable(display ? display : "") << std::flush;
      std::_Exit(1);
    }
    std::lock_guard lock(mutex_);
    if (current_) current_->held_.push_back({type, qFormatLogMessage(type, context, text)});
  }

  static inline DisplayOpening* current_ = nullptr;
  static inline std::mutex mutex_;
  QtMessageHandler previous_ = nullptr;
  std::vector<Held> held_;
};

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

void VelvixMain::endEventLoop() {
  QCoreApplication::exit(0);
}

int VelvixMain::main(int argc, char** argv) {
  switch (CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc))) {
    case CommandLine::Request::Help:
      std::cout << CommandLine::usage();
      return 0;
    case CommandLine::Request::Version:
      std::cout << AppIdentity::nameAndVersion() << "\n";
      return 0;
    case CommandLine::Request::Misuse:
      std::cerr << CommandLine::usage();
      return 2;
    case CommandLine::Request::Run:
      break;
  }
  // "Restart Velvix" starts the program again as it was started: taken before anything below
  // changes the environment. The run is over and torn down before it does.
  auto relauncher = platform::ProgramRelauncher::forThisProcess(argc, argv, environ);
  const int status = run(argc, argv, relauncher);
  if (auto failed = relauncher.restartIfArranged()) processLog(*failed);
  return status;
}

int VelvixMain::run(int argc, char** argv, platform::ProgramRelauncher& relauncher) {
  // A write to a closed socket must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  platform::keepFreedMemoryWhileWorking();
  if (!hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  std::optional<DisplayOpening> opening(std::in_place);
  QApplication application(argc, argv);
  opening.reset();
  QApplication::setQuitOnLastWindowClosed(false);  // a menu-bar application has no main window
  qt::QtMainLoop loop;
  // Ctrl-C, SIGTERM and SIGHUP quit through the application's terminate path below; declared
  // first, so its deadline covers everything the quit tears down.
  VelvixApp* running = nullptr;
  // A quit by signal is the system's (a session's end): it asks nothing.
  QuitSignals quitSignals([&loop, &running, &relauncher] {
    relauncher.cancelRestart();  // a quit from outside is final
    loop.post([&running] {
      if (running) running->terminate(platform::Application::QuitReason::signal);
    });
  });
  sim::SimDesktop desktop(loop);
  std::string problem;
  sim::SampleDesktop::populate(desktop, &problem);
  if (!problem.empty()) processLog(problem);
  RealChromiumMirror::installWhereChromiumIs(desktop);
  VelvixApp velvix(desktop, {.home = homeFolder(),
                             .singleInstanceLock = true,
                             .launcher = &relauncher,
                             .selfPid = static_cast<platform::Pid>(::getpid())});
  running = &velvix;

  // With a display, a window shows the simulated desktop and takes its keyboard and mouse; the
  // program's panels appear over it.
  std::unique_ptr<ProgramScreen> screen;
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal")
    std::cerr << CommandLine::runningWithoutWindow(static_cast<long>(::getpid())) << std::flush;
  else
    screen = std::make_unique<ProgramScreen>(velvix, desktop, loop);

  // No Dock icon and no menu bar of its own until activated.
  desktop.workspace().setOwnActivationPolicy(platform::ActivationPolicy::Accessory);

  // Quitting (the application's own terminate path: closing the window, Ctrl-C, SIGTERM, SIGHUP) ends
  // the Qt loop, and nothing queued runs after it. Not QApplication::quit(): that first asks every
  // window to close, and one that refuses would cancel the quit. Crash signals end the process
  // after giving the system its Command-Tab back.
  velvix.onQuit = [&loop] {
    loop.stopDelivering();
    VelvixMain::endEventLoop();
  };
  loop.post([&velvix] { velvix.launch(); });
  const int status = QApplication::exec();
  running = nullptr;
  return status;
}

}  // namespace velvix
