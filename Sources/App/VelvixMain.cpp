#include "App/VelvixMain.hpp"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QThread>

#include "App/CommandLine.hpp"
#include "App/ProgramScreen.hpp"
#include "App/QuitSignals.hpp"
#include "App/RealChromiumMirror.hpp"
#include "App/VelvixApp.hpp"
#include "Input/SystemSwitcherShortcut.hpp"
#include "Platform/Linux/FreedMemory.hpp"
#include "Platform/Linux/ProgramRelauncher.hpp"
#include "Platform/Qt/QtMainLoop.hpp"
#include "Platform/Simulated/SampleDesktop.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"
#include "Support/AppIdentity.hpp"
#include "Support/DebugLog.hpp"
#include "Support/ProcessLog.hpp"
#include "Support/SupportFolder.hpp"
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

// The files Velvix may need open at once, with room to spare: its sockets, pipes and logs, the
// relays' connections, and a descriptor for each thread of the interface's pool. A limit below it
// is raised as far as the system allows; one that stays below ends the launch before anything is
// changed, rather than failing at some later step.
constexpr rlim_t kOpenFilesNeeded = 256;

std::optional<std::string> tooFewOpenFiles() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kOpenFilesNeeded) return std::nullopt;
  const rlim_t allowed = limit.rlim_max;
  limit.rlim_cur = std::min(allowed, kOpenFilesNeeded);
  if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= kOpenFilesNeeded) return std::nullopt;
  return "this process may have at most " + std::to_string(allowed) +
         " files open (ulimit -n), and Velvix needs " + std::to_string(kOpenFilesNeeded);
}

// The threads the program runs at once: its own (the quit's watcher, the logs' and the settings'
// writers, the health monitor, the sockets and ports, a report reader) and the pool with which
// the interface scales and draws pictures, one per processor. The interface waits for its pool
// and cannot go on without it, so a system that would refuse them later (ulimit -u, too little
// address space for their stacks: ulimit -v) is found out now, before anything is changed, by
// starting that many at once and ending them again.
constexpr int kOwnThreads = 12;

std::optional<std::string> tooFewThreads() {
  const int wanted = kOwnThreads + std::max(1, QThread::idealThreadCount());
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  std::vector<std::thread> started;
  started.reserve(static_cast<std::size_t>(wanted));
  std::optional<std::string> refused;
  try {
    for (int i = 0; i < wanted; ++i)
      started.emplace_back([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return done; });
      });
  } catch (const std::system_error& error) {
    refused = "the system let this program start only " + std::to_string(started.size()) +
              " threads at once (" + error.code().message() + "), and Velvix needs " + std::to_string(wanted);
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  released.notify_all();
  for (auto& thread : started) thread.join();
  return refused;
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
  const int status = start(argc, argv, relauncher);
  if (auto failed = relauncher.restartIfArranged()) processLog(*failed);
  return status;
}

int VelvixMain::start(int argc, char** argv, platform::ProgramRelauncher& relauncher) {
  // A write to a closed socket must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  platform::keepFreedMemoryWhileWorking();
  if (!hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  std::optional<DisplayOpening> opening(std::in_place);
  QApplication application(argc, argv);
  opening.reset();
  QApplication::setQuitOnLastWindowClosed(false);  // a menu-bar application has no main window
  qt::QtMainLoop loop;
  // A launch that cannot finish says why, on standard error and in the health log, and ends with a
  // failure status, the system's Command-Tab as it found it.
  const std::filesystem::path home = homeFolder();
  auto cannotStart = [&](const std::string& why) {
    processLog("cannot start: " + why + "; quitting");
    DebugLog::healthNow(SupportFolder::path(home), loop.now(), "launch failed: " + why + "; quitting");
    if (SystemSwitcherShortcut::isDisabledByUs()) SystemSwitcherShortcut::giveBackAndExit(1);
    return 1;
  };
  if (auto why = tooFewOpenFiles()) return cannotStart(*why);
  if (auto why = tooFewThreads()) return cannotStart(*why);
  try {
    return run(loop, home, relauncher);
  } catch (const std::bad_alloc&) {
    return cannotStart("memory ran out");
  } catch (const std::exception& error) {
    return cannotStart(error.what());
  }
}

int VelvixMain::run(qt::QtMainLoop& loop, const std::filesystem::path& home,
                    platform::ProgramRelauncher& relauncher) {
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
  VelvixApp velvix(desktop, {.home = home,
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
  velvix.onQuitGoesAhead = [&quitSignals] { quitSignals.quitGoesAhead(); };
  velvix.onQuit = [&loop] {
    loop.stopDelivering();
    VelvixMain::endEventLoop();
  };
  loop.post([&velvix] { velvix.launch(); });
  QApplication::exec();
  running = nullptr;
  return velvix.exitStatus();
}

}  // namespace velvix
