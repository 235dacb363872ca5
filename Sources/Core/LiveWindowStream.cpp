/*
 * Streams live frames of one window to the onFrame callback, with every step run on the main loop.
 * start takes a new generation, stops any installed stream and asks the capture for shareable
 * content. contentArrived finds the window, refuses a process whose capture is forbidden, sizes a
 * configuration and starts a window stream. streamStarted installs that stream only if its
 * generation is still current, and frameArrived passes only complete frames of the installed
 * stream, labelled with the stored backing scale. stop advances the generation, so a start still
 * in flight ends unseen.
 */
#include "Core/LiveWindowStream.hpp"

#include <algorithm>
#include <cmath>

#include "Core/ThumbnailStore.hpp"
#include "Platform/MainLoop.hpp"
#include "Support/OnMainLoop.hpp"

namespace velvix {

using platform::StreamFrame;
using platform::WindowStream;

LiveWindowStream::LiveWindowStream(platform::ScreenCapture& capture, const ThumbnailStore& thumbnails,
                                   platform::MainLoop& loop)
    : capture_(capture), thumbnails_(thumbnails), loop_(loop) {}

LiveWindowStream::~LiveWindowStream() {
  stopStream();
}

platform::WindowStreamConfiguration LiveWindowStream::configuration(double width, double height,
                                                                    double maxPixelWidth, double backingScale,
                                                                    Size drawnPixels) {
  // Example: width 800 and maxPixelWidth 400 give fit 0.5; a width of 1 or less takes
  // maxPixelWidth itself. Either way fit is capped at 1.
  double fit = width > 1 ? maxPixelWidth / width : maxPixelWidth;
  fit = std::min(fit, 1.0);
  // Frames drawn smaller are streamed at about that size: a frame at the full size would only be
  // shrunk on arrival, after costing its pixels in memory and their drawing.
  if (drawnPixels.width >= 1 && drawnPixels.height >= 1 && width > 1 && height > 1 && backingScale > 0) {
    // Takes the smaller scale on each axis that still covers the drawn pixels plus one. Example:
    // 200×100 drawn, scale 2, window 800×400 gives max(201/1600, 101/800) = 0.12625, so the stream
    // is 202×101.
    const double cover = std::max((std::ceil(drawnPixels.width) + 1) / (backingScale * width),
                                  (std::ceil(drawnPixels.height) + 1) / (backingScale * height));
    fit = std::min(fit, cover);
  }
  platform::WindowStreamConfiguration config;
  // Truncated to whole pixels, with at least 2 pixels on each axis.
  config.width = std::max(2, static_cast<int>(backingScale * width * fit));
  config.height = std::max(2, static_cast<int>(backingScale * fit * height));
  config.frameRate = kFrameRate;
  config.queueDepth = kQueueDepth;
  config.showsCursor = false;
  return config;
}

void LiveWindowStream::start(std::int64_t windowNumber, double maxPixelWidth, Size drawnPixels) {
  // Incremented before the stop, so content or a stream requested by an earlier start no longer
  // matches.
  const std::uint64_t generation = ++generation_;
  stopStream();
  if (!thumbnails_.isAvailable()) return;
  capture_.shareableContent(onMainLoop<platform::ShareableContent, std::string>(
      loop_, alive_.watch(),
      [this, generation, windowNumber, maxPixelWidth, drawnPixels](auto windows, const std::string&) {
        if (windows) contentArrived(generation, windowNumber, maxPixelWidth, drawnPixels, *windows);
      }));
}

void LiveWindowStream::contentArrived(std::uint64_t generation, std::int64_t windowNumber,
                                      double maxPixelWidth, Size drawnPixels,
                                      const std::vector<platform::ShareableWindow>& windows) {
  // Content for a superseded start is ignored.
  if (generation != generation_) return;
  auto window = std::find_if(windows.begin(), windows.end(),
                             [windowNumber](const auto& w) { return w.windowID == windowNumber; });
  if (window == windows.end()) return;
  // A window whose owning process may not be captured gets no stream.
  if (window->owningPID && thumbnails_.captureForbidden(*window->owningPID)) return;
  // Kept for frameArrived, which labels each frame with this scale.
  backingScale_ = thumbnails_.densestBackingScale();
  const auto config =
      configuration(window->frame.width, window->frame.height, maxPixelWidth, backingScale_, drawnPixels);

  auto watch = alive_.watch();
  auto onFrames = onMainLoop<StreamFrame>(
      loop_, watch, [this, generation](const StreamFrame& frame) { frameArrived(generation, frame); });
  auto started = onMainLoop<std::shared_ptr<WindowStream>, std::string>(
      loop_, watch, [this, generation](std::shared_ptr<WindowStream> stream, const std::string&) {
        streamStarted(generation, std::move(stream));
      });
  capture_.startWindowStream(windowNumber, config, std::move(onFrames), std::move(started));
}

void LiveWindowStream::streamStarted(std::uint64_t generation, std::shared_ptr<WindowStream> stream) {
  if (!stream) return;
  if (generation != generation_) {
    // Overtaken by a later start or a stop while it was starting: it never shows.
    stream->stop({});
    return;
  }
  stream_ = std::move(stream);
  // Ties later frames to this stream, so frames of any other generation are dropped.
  streamGeneration_ = generation;
}

void LiveWindowStream::frameArrived(std::uint64_t generation, const StreamFrame& frame) {
  // Only frames of the stream installed now; a superseded stream's late frames are dropped.
  if (!stream_ || streamGeneration_ != generation) return;
  if (frame.status != platform::StreamFrameStatus::complete || !frame.image || frame.image->isNull()) return;
  if (onFrame) onFrame(frame.image->withScale(backingScale_));
}

void LiveWindowStream::stop() {
  ++generation_;
  stopStream();
}

void LiveWindowStream::stopStream() {
  if (!stream_) return;
  // stream_ is empty before the stop call is made.
  auto stream = std::move(stream_);
  stream_.reset();
  stream->stop({});  // errors while stopping are of no interest
}

}  // namespace velvix
