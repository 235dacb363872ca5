#include "Platform/Qt/RowBands.hpp"

#include <algorithm>

#include <QSemaphore>
#include <QThreadPool>

namespace velvix::qt {

namespace {
constexpr qsizetype kPixelsABand = 256 * 1024;
constexpr qsizetype kMostBands = 4;
}  // namespace

void inRowBands(int rows, qsizetype pixels, const std::function<void(int first, int last)>& band) {
  if (rows < 1) return;
  const int bands = static_cast<int>(
      std::clamp<qsizetype>(std::min<qsizetype>(pixels / kPixelsABand, rows), 1, kMostBands));
  QSemaphore done;
  for (int b = 1; b < bands; ++b)
    QThreadPool::globalInstance()->start([&, b] {
      band(rows * b / bands, rows * (b + 1) / bands);
      done.release();
    });
  band(0, rows / bands);
  done.acquire(bands - 1);
}

}  // namespace velvix::qt
