#pragma once
// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a quit through the application's own terminate
// path: the signal handler only writes a byte to a pipe; a watcher thread passes the request on
// and gives the quit a deadline. A quit the program starts itself (its menu, its window closed)
// gets the same deadline once it goes ahead, past any question it asks the person. If the quit has
// not finished by then (a main loop stuck in a call that does not return), the system's
// Command-Tab is given back and the process ends: by the signal, as it would have, or with a
// failure status for its own quit. A quit by signal is the system's: it answers any question the
// quit had put to the user, so nothing waits for a person past the deadline.

#include <functional>
#include <mutex>
#include <thread>

namespace velvix {

class QuitSignals {
 public:
  static constexpr double kQuitDeadline = 2.0;
  // The status of a process whose own quit overran its deadline.
  static constexpr int kOverranStatus = 1;

  // `requestQuit` runs on the watcher thread; it must hand the quit to the main loop.
  explicit QuitSignals(std::function<void()> requestQuit, double deadline = kQuitDeadline);
  // The quit is done: the deadline no longer applies.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // A quit the program started goes ahead: its deadline runs from now (a signal's from its arrival).
  void quitGoesAhead();

 private:
  void watch();

  std::function<void()> requestQuit_;
  const double deadline_;
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace velvix
