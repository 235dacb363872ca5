#include "Platform/Qt/RowBands.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include <QSemaphore>
#include <QThreadPool>

namespace velvix::qt {

namespace {
constexpr qsizetype kPixelsABand = 256 * 1024;
constexpr qsizetype kMostBands = 4;

// Each band is taken once, by a pool thread or by the caller: a band whose thread never started
// (the system refused the pool a thread) is made by the caller, which then waits only for the
// bands a pool thread took. A task that runs after the caller finished finds its band taken and
// touches nothing of the caller's.
struct Bands {
  std::array<std::atomic<bool>, kMostBands> taken{};
  QSemaphore done;
};
}  // namespace

void inRowBands(int rows, qsizetype pixels, const std::function<void(int first, int last)>& band) {
  if (rows < 1) return;
  const int bands = static_cast<int>(
      std::clamp<qsizetype>(std::min<qsizetype>(pixels / kPixelsABand, rows), 1, kMostBands));
  auto shared = std::make_shared<Bands>();
  for (int b = 1; b < bands; ++b)
    QThreadPool::globalInstance()->start([shared, &band, rows, bands, b] {
      if (shared->taken[b].exchange(true)) return;
      band(rows * b / bands, rows * (b + 1) / bands);
      shared->done.release();
    });
  band(0, rows / bands);
  int takenByPool = 0;
  for (int b = 1; b < bands; ++b) {
    if (shared->taken[b].exchange(true)) {
      ++takenByPool;
    } else {
      band(rows * b / bands, rows * (b + 1) / bands);
    }
  }
  shared->done.acquire(takenByPool);
}

}  // namespace velvix::qt
