/*
 * Supplies screen capture for the simulated desktop. Each request runs on the desktop loop after
 * the capture latency, and it checks the window as it is at that moment, not as it was when asked.
 * The shareable-window list is cached by desktop revision and reused when the changed windows'
 * entries still match. A stream is a repeating loop timer that renders frames through `frame`,
 * which also serves stills. The capture object counts running and started streams for tests.
 */
#include "Platform/Simulated/SimScreenCapture.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {

using platform::StreamFrame;
using platform::StreamFrameStatus;

class SimScreenCapture::Stream final : public platform::WindowStream {
 public:
  Stream(SimScreenCapture& capture, std::int64_t windowID, platform::WindowStreamConfiguration configuration,
         FrameHandler onFrame)
      : capture_(capture), windowID_(windowID), configuration_(configuration), onFrame_(std::move(onFrame)) {
    // The counters are only touched here and in end(), so a stream is counted as running from
    // construction until its first end().
    ++capture_.running_;
    ++capture_.started_;
    // A zero or negative frame rate falls back to 60. For example, 30 gives a timer every 1/30 s
    // of virtual time.
    const double rate = configuration_.frameRate > 0 ? configuration_.frameRate : 60;
    // The timer captures `this`, so end() must invalidate it, which the destructor does.
    timer_ = capture_.desktop_.loop().every(1.0 / rate, [this] { deliver(); });
  }
  ~Stream() override { end(); }

  void stop(std::function<void(std::string)> completion) override {
    // Only the first stop ends the stream and posts the late frames. The completion is posted on
    // every call, with an empty error.
    if (running_) {
      end();
      // Frames already queued for the handler still arrive after the stop.
      for (int i = 0; i < capture_.framesAfterStop; ++i)
        capture_.desktop_.loop().post(
            [frame = capture_.frame(windowID_, configuration_), onFrame = onFrame_] {
              if (onFrame) onFrame(frame);
            });
    }
    if (completion) capture_.desktop_.loop().post([completion = std::move(completion)] { completion({}); });
  }

 private:
  void deliver() {
    // The timer keeps running; ticks simply deliver nothing until the stream is stopped.
    if (!std::as_const(capture_.desktop_).window(windowID_))
      return;  // the window is gone: nothing more to show
    if (onFrame_) onFrame_(capture_.frame(windowID_, configuration_));
  }
  void end() {
    // This guard makes end() idempotent, so stop() followed by the destructor decrements
    // `running_` only once.
    if (!running_) return;
    running_ = false;
    timer_.invalidate();
    --capture_.running_;
  }

  SimScreenCapture& capture_;
  std::int64_t windowID_;
  platform::WindowStreamConfiguration configuration_;
  FrameHandler onFrame_;
  platform::Timer timer_;
  bool running_ = true;
};

void SimScreenCapture::shareableContent(ContentCompletion completion) {
  desktop_.loop().postAfter(desktop_.captureLatency, [this, completion = std::move(completion)] {
    // The failure flag is read when the completion runs, not when the request was made.
    if (desktop_.shareableContentFails) {
      completion(nullptr, "The user declined screen recording.");
      return;
    }
    completion(content(), {});
  });
}

platform::ShareableContent SimScreenCapture::content() {
  // A window's title, frame, owner or shareability change only with the desktop's revision, and
  // most revisions (a raise, a key typed, the pointer) leave every entry as it was: the list made
  // before is handed out again, so that a desktop of ten thousand windows is not read through on
  // every activation.
  const std::uint64_t revision = desktop_.revision();
  // The list is rebuilt when none exists yet, or when the revision moved and the changed windows
  // disagree with it.
  if (!content_ || (contentRevision_ != revision && !stillTrue(*content_, contentRevision_))) {
    // In the order the windows opened, which a raise leaves as it is.
    std::vector<std::int64_t> numbers = desktop_.stackingOrder();
    // Sorting by window number keeps `content_` in ascending windowID order, which the binary
    // search in stillTrue relies on.
    std::sort(numbers.begin(), numbers.end());
    auto windows = std::make_shared<std::vector<platform::ShareableWindow>>();
    windows->reserve(numbers.size());
    for (auto number : numbers) {
      const SimWindow& w = *std::as_const(desktop_).window(number);
      // Windows that are not shareable are left out, so a window changing to shareable later makes
      // stillTrue report the list as stale.
      if (w.shareable) windows->push_back(entry(w));
    }
    content_ = std::move(windows);
  }
  // The revision is advanced even when the list is reused, so the next check only examines changes
  // made after this call.
  contentRevision_ = revision;
  return content_;
}

platform::ShareableWindow SimScreenCapture::entry(const SimWindow& window) {
  return {window.number, window.bounds, window.title, window.owner};
}

bool SimScreenCapture::stillTrue(const std::vector<platform::ShareableWindow>& listed,
                                 std::uint64_t since) const {
  const SimDesktop::Changes changes = desktop_.changesSince(since);
  // An application's own change (its name, hidden or shown) says nothing a list entry holds.
  if (changes.everything || changes.windows.size() > kFewChanges) return false;
  for (std::int64_t number : changes.windows) {
    const SimWindow* window = std::as_const(desktop_).window(number);
    // This search is valid only because content() lists entries in ascending windowID order.
    const auto at = std::lower_bound(listed.begin(), listed.end(), number,
                                     [](const auto& w, std::int64_t n) { return w.windowID < n; });
    const bool isListed = at != listed.end() && at->windowID == number;
    // A window that is gone or unshareable is fine only if the list also lacks it.
    if (!window || !window->shareable) {
      if (isListed) return false;  // closed, or no longer shareable
      continue;
    }
    if (!isListed) return false;  // new, or shareable again
    const platform::ShareableWindow now = entry(*window);
    // The title, frame and owner are the only fields an entry holds, so those are the only fields
    // compared.
    if (at->frame != now.frame || at->title != now.title || at->owningPID != now.owningPID) return false;
  }
  return true;
}

void SimScreenCapture::screenshot(std::int64_t windowID, int width, int height, ImageCompletion completion) {
  desktop_.loop().postAfter(desktop_.captureLatency,
                            [this, windowID, width, height, completion = std::move(completion)] {
                              const SimWindow* w = std::as_const(desktop_).window(windowID);
                              if (!w) {
                                completion(std::nullopt, "The window is no longer available.");
                                return;
                              }
                              // Capture fails for the window's own flag or when the session is not
                              // in front. `screenshotsTaken` counts successful stills only.
                              if (w->captureFails || !desktop_.sessionInFront()) {
                                completion(std::nullopt, "The stream was interrupted.");
                                return;
                              }
                              ++desktop_.screenshotsTaken;
                              completion(desktop_.renderWindow(windowID, width, height), {});
                            });
}

void SimScreenCapture::startWindowStream(std::int64_t windowID,
                                         const platform::WindowStreamConfiguration& configuration,
                                         FrameHandler onFrame, StreamCompletion completion) {
  desktop_.loop().postAfter(
      desktop_.captureLatency, [this, windowID, configuration, onFrame = std::move(onFrame),
                                completion = std::move(completion)]() mutable {
        const SimWindow* w = std::as_const(desktop_).window(windowID);
        // A window that closed or became unshareable during the latency fails the start.
        if (!w || !w->shareable) {
          completion(nullptr, "The window is no longer available.");
          return;
        }
        if (w->captureFails) {
          completion(nullptr, "The stream failed to start.");
          return;
        }
        // The caller receives the only owner of the stream, and dropping it ends the stream
        // through the destructor.
        completion(std::make_shared<Stream>(*this, windowID, configuration, std::move(onFrame)), {});
      });
}

StreamFrame SimScreenCapture::frame(std::int64_t windowID,
                                    const platform::WindowStreamConfiguration& configuration) const {
  const SimWindow* w = std::as_const(desktop_).window(windowID);
  // A closed window gives a stopped frame.
  if (!w) return {StreamFrameStatus::stopped, std::nullopt};
  StreamFrameStatus status =
      w->minimized || !desktop_.sessionInFront() ? StreamFrameStatus::idle : StreamFrameStatus::complete;
  if (auto forced = frameStatus.find(windowID); forced != frameStatus.end()) status = forced->second;
  // Only complete frames carry an image.
  if (status != StreamFrameStatus::complete) return {status, std::nullopt};
  // Scaled to fit the configured size, keeping the window's aspect.
  int width = configuration.width, height = configuration.height;
  if (w->bounds.width > 0 && w->bounds.height > 0) {
    // For example, an 800x600 configuration and a 1600x900 window give fit = min(0.5, 0.667) =
    // 0.5, which renders 800x450. A window with zero width or height uses the configured size
    // unchanged.
    const double fit =
        std::min(configuration.width / w->bounds.width, configuration.height / w->bounds.height);
    // The max keeps very thin windows from rounding to a zero dimension.
    width = std::max(1, static_cast<int>(std::lround(w->bounds.width * fit)));
    height = std::max(1, static_cast<int>(std::lround(w->bounds.height * fit)));
  }
  return {status, desktop_.renderWindow(windowID, width, height)};
}

}  // namespace velvix::sim
