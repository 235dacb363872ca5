/*
 * Lets a line through at once when nothing is held and a second has passed since the last write.
 * Otherwise it keeps the first held line, counts the rest, and arranges one delayed flush per
 * burst through the main loop, which writes them as one line.
 */
#include "Support/ThrottledLog.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "Platform/MainLoop.hpp"
#include "Support/DebugLog.hpp"

namespace velvix {

struct ThrottledLog::State {
  State(DebugLog& log, platform::MainLoop& loop) : log(log), loop(loop) {}

  // Writes what was held back, if anything: the first line held and how many followed it.
  void flush() {
    std::string text;
    {
      std::lock_guard guard(lock);
      flushPosted = false;
      if (held == 0) return;
      text = std::move(firstHeld);
      if (held > 1) text += " (and " + std::to_string(held - 1) + " more like it within a second)";
      held = 0;
      // The flush counts as a write, so a note within the next second is held again.
      lastWritten = loop.uptime();
    }
    log.log(text);
  }

  DebugLog& log;
  platform::MainLoop& loop;
  std::mutex lock;
  std::optional<double> lastWritten;  // under lock
  std::string firstHeld;              // under lock
  std::size_t held = 0;               // under lock
  bool flushPosted = false;           // under lock
};

ThrottledLog::ThrottledLog(DebugLog& log, platform::MainLoop& loop)
    : state_(std::make_shared<State>(log, loop)) {}

void ThrottledLog::note(std::string line) {
  State& state = *state_;
  const double now = state.loop.uptime();
  bool writeNow = false;
  double wait = 0;
  {
    std::lock_guard guard(state.lock);
    writeNow = state.held == 0 && (!state.lastWritten || now - *state.lastWritten >= kInterval);
    if (writeNow) {
      state.lastWritten = now;
    } else {
      if (state.held++ == 0) state.firstHeld = std::move(line);
      if (state.flushPosted) return;
      state.flushPosted = true;
      // Holding anything implies lastWritten was set, so it can be read here; written at 10.0 and
      // noted at 10.3, the flush waits 0.7 seconds.
      wait = std::max(0.0, *state.lastWritten + kInterval - now);
    }
  }
  if (writeNow) {
    state.log.log(line);
    return;
  }
  // Timers are the main loop's own: the wait starts there.
  state.loop.post([weak = std::weak_ptr<State>(state_), wait] {
    auto held = weak.lock();
    if (!held) return;
    held->loop.postAfter(wait, [weak] {
      if (auto later = weak.lock()) later->flush();
    });
  });
}

}  // namespace velvix
