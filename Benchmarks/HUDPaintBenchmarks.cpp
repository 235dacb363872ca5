// One paint of the HUD panel with 20 cells, in icon and in thumbnail mode, at 1× and 2× backing
// scale: a frame must fit in 8 ms (one 120 Hz frame), the first frame of a chord's HUD as well as
// the frames after it. And a selection step of an open HUD, as the window system repaints it (at
// the screen's scale; scripts/bench runs it at 2× too): under 2 ms. All on the wall clock: a frame
// is late by what Qt's worker threads take too.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "Core/Preferences.hpp"
#include "Core/ThumbnailStore.hpp"
#include "CountedWork.hpp"
#include "LatencySamples.hpp"
#include "TestSupport/HUDScene.hpp"
#include "TestSupport/QtTestApplication.hpp"

namespace velvix {
namespace {

// Megabytes of 10^6 bytes.
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// Twenty entries: in icon mode applications, windows and browser tabs with site icons; in
// thumbnail mode windows with stills of their own.
struct TwentyCells {
  explicit TwentyCells(bool thumbnails) {
    scene.world.preferences().showThumbnails.set(thumbnails);
    scene.hud().setAppIconProvider([this](const std::string& bundleID, std::optional<platform::Pid> pid) {
      return scene.world.appIcons().icon(bundleID, pid);
    });
    std::vector<SwitchableItem> items;
    for (int i = 0; i < 20; ++i) {
      const std::string bundle = "com.example.app" + std::to_string(i % 7);
      const std::string name = "App " + std::to_string(i % 7);
      if (thumbnails) {
        items.push_back(scene.window(bundle, name, "Document " + std::to_string(i),
                                     {.size = {i % 3 == 0 ? 1200.0 : 800.0, i % 2 == 0 ? 700.0 : 520.0}}));
      } else if (i % 3 == 2) {
        const std::string url = "https://site" + std::to_string(i) + ".example.com/";
        scene.serveSiteIcon(url);
        items.push_back(
            scene.tab(Browser::chrome, std::to_string(i % 2), 100 + i, "Page " + std::to_string(i), url));
      } else if (i % 3 == 1) {
        items.push_back(scene.window(bundle, name, "Window " + std::to_string(i), {.still = false}));
      } else {
        items.push_back(scene.application(bundle, name));
      }
    }
    scene.show(items, 1);
  }

  QWidget* panel() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == HUDController::kPanelName && w->isVisible()) return w;
    return nullptr;
  }

  test::HUDScene scene;
};

// Args: thumbnails (0/1), backing scale.
void BM_HUDPaint20Cells(benchmark::State& state) {
  TwentyCells cells(state.range(0) != 0);
  QWidget* panel = cells.panel();
  if (!panel) {
    state.SkipWithError("the HUD panel is not shown");
    return;
  }
  const double scale = static_cast<double>(state.range(1));
  QImage image((QSizeF(panel->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  // The first frame of a shown HUD makes what later frames reuse; the figure is a frame after it.
  panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  bench::LatencySamples samples;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    const auto start = bench::LatencySamples::wallNow();
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    samples.add(bench::LatencySamples::wallNow() - start);
    benchmark::DoNotOptimize(image.constBits());
  }
  samples.report(state);
  state.counters["width"] = panel->width();
}
BENCHMARK(BM_HUDPaint20Cells)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

// The HUD of a chord after the first: hidden when the chord before committed, shown again with
// the same windows (one of them, the window left, captured anew), and its first frame drawn.
// Arg: backing scale.
void BM_HUDFirstFrame20Thumbnails(benchmark::State& state) {
  TwentyCells cells(true);
  HUDController& hud = cells.scene.hud();
  const SharedItems items = hud.model().sharedItems();
  QWidget* panel = cells.panel();
  if (!panel || items->empty()) {
    state.SkipWithError("the HUD panel is not shown");
    return;
  }
  const double scale = static_cast<double>(state.range(0));
  QImage image;
  auto frame = [&] {
    if (image.size() != (QSizeF(panel->size()) * scale).toSize()) {
      image = QImage((QSizeF(panel->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
    }
    image.fill(Qt::transparent);
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  };
  frame();
  ThumbnailStore& stills = cells.scene.world.thumbnails();
  bench::LatencySamples samples;
  for (auto _ : state) {
    state.PauseTiming();
    hud.hide();
    QApplication::processEvents();
    // The window left gets a new still, as a chord's start takes one.
    if (const auto* kept = stills.entry((*items)[0].id)) {
      const RGBAImage& old = kept->image;
      std::vector<std::uint8_t> pixels;
      for (int y = 0; y < old.pixelHeight(); ++y)
        pixels.insert(pixels.end(), old.row(y), old.row(y) + old.pixelWidth() * RGBAImage::kBytesPerPixel);
      if (auto fresh = RGBAImage::fromPremultiplied(old.pixelWidth(), old.pixelHeight(), std::move(pixels),
                                                    old.scale()))
        stills.storeForTesting((*items)[0].id, {*fresh, kept->title, kept->takenAt});
    }
    state.ResumeTiming();
    const auto start = bench::LatencySamples::wallNow();
    hud.show(items, 1);
    frame();
    samples.add(bench::LatencySamples::wallNow() - start);
  }
  samples.report(state);
}
BENCHMARK(BM_HUDFirstFrame20Thumbnails)->Arg(1)->Arg(2)->Iterations(200)->Unit(benchmark::kMillisecond);

// The HUD of a chord over a large desktop: 1,500 windows of 200 applications, few of them with
// a still (the cache keeps pictures of the newest only), so most cells draw their application's
// icon under a header. Hidden after the chord before and shown again with the same list, its
// first frame drawn at 1x. Counted under callgrind too (scripts/bench-instructions): the
// figure per cell tells a change apart on a loaded machine.
void BM_HUDFirstFrameManyCells(benchmark::State& state) {
  test::HUDScene scene;
  scene.world.preferences().showThumbnails.set(true);
  scene.hud().setAppIconProvider([&scene](const std::string& bundleID, std::optional<platform::Pid> pid) {
    return scene.world.appIcons().icon(bundleID, pid);
  });
  std::vector<SwitchableItem> items;
  for (int i = 0; i < 1500; ++i) {
    const std::string app = std::to_string(i % 200);
    items.push_back(scene.window("com.example.bulk" + app, "Bulk " + app, "Document " + std::to_string(i),
                                 {.still = i % 25 == 0}));
  }
  scene.show(items, 1);
  HUDController& hud = scene.hud();
  const SharedItems shown = hud.model().sharedItems();
  QWidget* panel = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == HUDController::kPanelName && w->isVisible()) panel = w;
  if (!panel) {
    state.SkipWithError("the HUD panel is not shown");
    return;
  }
  QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
  auto frame = [&] {
    image.fill(Qt::transparent);
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  };
  frame();
  bench::LatencySamples samples;
  for (auto _ : state) {
    state.PauseTiming();
    hud.hide();
    QApplication::processEvents();
    state.ResumeTiming();
    const auto start = bench::LatencySamples::wallNow();
    bench::counted([&] {
      hud.show(shown, 1);
      frame();
    });
    samples.add(bench::LatencySamples::wallNow() - start);
  }
  samples.report(state);
  state.counters["entries"] = static_cast<double>(items.size());
}
BENCHMARK(BM_HUDFirstFrameManyCells)
    ->Iterations(40)
    ->Apply(bench::fixedIterationsUnderCallgrind)
    ->Unit(benchmark::kMillisecond);

// The selection moves one cell on, and the window system repaints what changed.
void BM_HUDSelectionStep(benchmark::State& state) {
  TwentyCells cells(state.range(0) != 0);
  QWidget* panel = cells.panel();
  if (!panel) {
    state.SkipWithError("the HUD panel is not shown");
    return;
  }
  HUDModel& model = cells.scene.hud().model();
  QApplication::processEvents();
  bench::LatencySamples samples;
  int selected = model.selectedIndex();
  for (auto _ : state) {
    selected = (selected + 1) % 20;
    const auto start = bench::LatencySamples::wallNow();
    model.setSelectedIndex(selected);
    QApplication::processEvents();
    samples.add(bench::LatencySamples::wallNow() - start);
  }
  samples.report(state);
  state.counters["scale"] = panel->devicePixelRatioF();
}
BENCHMARK(BM_HUDSelectionStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Resident memory with the HUD of 20 thumbnail cells shown over a full thumbnail cache (stills of
// 80 large windows, of which the byte budget keeps the newest). The HUD shows the 20 windows used
// last, newest first, as a chord would: those are the ones whose stills the cache holds. Meaningful
// only in a process of its own: scripts/bench runs it alone.
void BM_ResidentWithFullThumbnailCache(benchmark::State& state) {
  for (auto _ : state) {
    test::ensureQtApplication();
    state.counters["before_mb"] = residentMegabytes();  // the program with Qt up, before any of it
    test::HUDScene scene;
    scene.world.preferences().showThumbnails.set(true);
    std::vector<SwitchableItem> items;
    for (int i = 0; i < static_cast<int>(ThumbnailStore::kCapacity); ++i) {
      auto item = scene.window("com.example.app" + std::to_string(i % 9), "App",
                               "Document " + std::to_string(i), {.size = {1200, 840}});
      items.push_back(item);
    }
    items.erase(items.begin(), items.end() - 20);
    std::reverse(items.begin(), items.end());
    scene.show(items, 1);
    QApplication::processEvents();
    state.counters["cache_mb"] = static_cast<double>(scene.world.thumbnails().pixelBytes()) / 1e6;
    state.counters["stills"] = static_cast<double>(scene.world.thumbnails().count());
    state.counters["resident_mb"] = residentMegabytes();
  }
}
BENCHMARK(BM_ResidentWithFullThumbnailCache)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velvix
