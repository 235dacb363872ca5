#include "App/QuitSignals.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "Input/SystemSwitcherShortcut.hpp"
#include "Platform/Linux/StartThread.hpp"

namespace velvix {
namespace {
// No signal has these numbers: the watcher's own end, and a quit the program started.
constexpr unsigned char kStop = 0;
constexpr unsigned char kProgramQuit = 0xFF;

using Clock = std::chrono::steady_clock;
}  // namespace

QuitSignals::QuitSignals(std::function<void()> requestQuit, double deadline)
    : requestQuit_(std::move(requestQuit)), deadline_(deadline) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;  // without a pipe the signals keep ending the process
  ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);      // the handler must never block
  watcher_ = platform::startThread("the quit signals' watcher", [this] { watch(); });
  SystemSwitcherShortcut::routeQuitSignalsTo(pipe_[1]);
}

QuitSignals::~QuitSignals() {
  if (watcher_.joinable()) {
    [[maybe_unused]] auto written = ::write(pipe_[1], &kStop, 1);
    watcher_.join();
  }
  // The write end stays open: a signal arriving now may still write to it.
  if (pipe_[0] >= 0) ::close(pipe_[0]);
}

void QuitSignals::quitGoesAhead() {
  if (pipe_[1] >= 0) [[maybe_unused]]
    auto written = ::write(pipe_[1], &kProgramQuit, 1);
}

void QuitSignals::watch() {
  std::optional<Clock::time_point> due;  // the quit's deadline, once one runs
  std::optional<unsigned char> signal;   // the signal that asked for the quit, if one did
  for (;;) {
    int timeout = -1;
    if (due) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(left, 0));
    }
    pollfd ready{pipe_[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeout);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) break;  // the deadline passed
    unsigned char byte = kStop;
    const ssize_t got = ::read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kStop) return;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadline_));
    if (byte == kProgramQuit) {
      if (!due) due = deadline;
      continue;
    }
    // Signals after the first are absorbed by the handler; only the first comes here.
    signal = byte;
    if (!due) due = deadline;
    requestQuit_();
  }
  if (signal) SystemSwitcherShortcut::giveBackAndReraise(*signal);
  static constexpr char kOverran[] = "velvix: the quit did not finish in time; ending it\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, kOverran, sizeof kOverran - 1);
  SystemSwitcherShortcut::giveBackAndExit(kOverranStatus);
}

}  // namespace velvix
