// The tap callback runs for every key and click of the session, and the system disables a tap
// that answers late: the trigger-Tab that opens a chord must answer within 50 µs (p99) with 250
// entries, every other key within 20 µs. The diagnostic log is off, as for most users. The time
// spent inside the simulated window server and Accessibility is measured apart and reported as
// sim_us; own_p99_us is Velvix's part.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "Core/MRUManager.hpp"
#include "Core/Preferences.hpp"
#include "CountedWork.hpp"
#include "Input/EventTap.hpp"
#include "Input/SwitcherController.hpp"
#include "LatencySamples.hpp"
#include "Platform/Simulated/SimAccessibility.hpp"
#include "Platform/Simulated/SimWindowServer.hpp"
#include "ResidentMemory.hpp"
#include "TestSupport/AppWorld.hpp"
#include "TimedAccessibility.hpp"
#include "TimedWindowServer.hpp"
#include "UI/HUD/HUDController.hpp"

namespace velvix {
namespace {

using bench::residentBytes;
using bench::settledResidentBytes;

using platform::EventType;
using platform::InputEvent;

// A chord start keeps what it read (its snapshot) and frees it after the tap answered, so the
// window server's rows are freed outside the time measured.
constexpr auto kCallerFrees = bench::TimedWindowServer::CallerFrees::afterwards;

// `apps` applications of three windows each, and a running browser whose extension reported
// `tabs` tabs (the browser's own application and window entries give way to its tabs).
struct Desk : test::AppWorld {
  Desk(int apps, int tabs, bench::TimedWindowServer::Clocks clocks = bench::TimedWindowServer::Clocks::both,
       int minimizedEvery = 0)
      : tabs_(tabs) {
    int windowsMade = 0;
    for (int i = 0; i < apps; ++i) {
      const auto pid = launchApp("com.example.app" + std::to_string(i), "App", {"One", "Two", "Three"});
      for (auto number : desktop.windowsOf(pid))
        if (minimizedEvery > 0 && ++windowsMade % minimizedEvery == 0) desktop.setMinimized(number, true);
    }
    if (tabs > 0) launchApp("com.google.Chrome", "Google Chrome", {"Browser window"});
    timed = std::make_unique<bench::TimedWindowServer>(desktop.windowServer(), kCallerFrees, clocks);
    timedAX = std::make_unique<bench::TimedAccessibility>(desktop.accessibility());
    options.windowServer = timed.get();
    options.accessibility = timedAX.get();
    launch();
    services().preferences->debugLogging.set(false);
    // The browser's tabs are the reported ones below alone.
    services().mru->removeWhere([](const SwitchableItem& e) { return e.kind == ItemKind::tab; });
    redateTabs();
  }
  ~Desk() { app.reset(); }  // the application goes before the window server it was given

  // The browser's tabs, used one after another over the last minutes, as a browser reports them.
  void redateTabs() {
    std::vector<SwitchableItem> tabs;
    tabs.reserve(static_cast<std::size_t>(tabs_));
    for (int t = 0; t < tabs_; ++t) {
      SwitchableItem item;
      item.id = "tab:chrome:" + std::to_string(t);
      item.kind = ItemKind::tab;
      item.bundleID = "com.google.Chrome";
      item.browser = Browser::chrome;
      item.tabID = t;
      item.windowID = "1";
      item.title = "Tab " + std::to_string(t);
      item.url = "https://www.example.com/page/" + std::to_string(t);
      item.source = TabSource::webExtension;
      item.lastActivatedAt = loop.now() - 30 - t * 5;
      tabs.push_back(std::move(item));
    }
    services().mru->placeForTesting(tabs);
  }

  // Nanoseconds spent inside the stand-ins (window server and Accessibility) so far, on the
  // monotonic clock.
  std::int64_t standInWall() const { return timed->spentWall() + timedAX->spentWall(); }

  std::unique_ptr<bench::TimedWindowServer> timed;
  std::unique_ptr<bench::TimedAccessibility> timedAX;
  int tabs_;
};

InputEvent triggerTab() {
  return {
      .type = EventType::keyDown, .keyCode = platform::KeyCode::kTab, .flags = platform::EventFlag::kCommand};
}

InputEvent triggerReleased() {
  return {.type = EventType::flagsChanged, .flags = 0};
}

// Ends an open chord as a person does: Command released, the selected entry activated.
void commit(Desk& d) {
  SwitcherController& switcher = *d.app->delegate().switcher();
  if (!switcher.session()) return;
  InputEvent release = triggerReleased();
  d.app->delegate().eventTap()->handle(release);
  if (switcher.session()) switcher.cancel();  // a release that did not commit must not leave it open
}

void BM_TapPlainKeyDown(benchmark::State& state) {
  Desk d(12, 0);
  EventTap& tap = *d.app->delegate().eventTap();
  bench::LatencySamples samples;
  for (auto _ : state) {
    InputEvent event{.type = EventType::keyDown, .keyCode = 0};  // "a"
    const auto start = bench::LatencySamples::Clock::now();
    benchmark::DoNotOptimize(tap.handle(event));
    samples.add(bench::LatencySamples::since(start));
  }
  samples.report(state);
}
BENCHMARK(BM_TapPlainKeyDown)->Unit(benchmark::kMicrosecond);

// Args: applications (three windows each), browser tabs, and one window in how many minimized
// (0: none).
void BM_TapTriggerTabOpensAChord(benchmark::State& state) {
  // Timed on the monotonic clock alone, the stand-in with it: see TimedWindowServer::Clocks. When
  // another program takes the processor during Velvix's part, that time counts as Velvix's.
  Desk d(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
         bench::TimedWindowServer::Clocks::monotonicOnly, static_cast<int>(state.range(2)));
  EventTap& tap = *d.app->delegate().eventTap();
  SwitcherController& switcher = *d.app->delegate().switcher();
  bench::LatencySamples samples;
  std::size_t entries = 0;
  std::int64_t reads = 0;
  for (auto _ : state) {
    InputEvent event = triggerTab();
    const std::int64_t simBefore = d.standInWall(), readsBefore = d.timed->listReads();
    const auto start = bench::LatencySamples::wallNow();
    bench::counted([&] { benchmark::DoNotOptimize(tap.handle(event)); });
    samples.add(bench::LatencySamples::wallNow() - start, d.standInWall() - simBefore);
    state.PauseTiming();
    reads += d.timed->listReads() - readsBefore;
    entries = switcher.session() ? switcher.session()->size() : 0;
    commit(d);
    d.loop.advance(1.0);  // the activation, and pairing marks age out between presses
    d.redateTabs();
    d.loop.runUntilIdle();  // the loop runs between the browser's report and the next key press
    bench::settleAllocator();
    state.ResumeTiming();
  }
  samples.report(state);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["list_reads"] = static_cast<double>(reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TapTriggerTabOpensAChord)
    ->Args({12, 0, 0})
    ->Args({40, 130, 0})
    ->Args({40, 130, 10})
    ->Apply(bench::fixedIterationsUnderCallgrind)
    ->Unit(benchmark::kMicrosecond);
// An inventory holding 50,000 tabs, of which those of the last 25 minutes, a few hundred, are
// listed; the timer pass takes the others out, and the browser's next report brings them back.
BENCHMARK(BM_TapTriggerTabOpensAChord)
    ->Args({40, 50000, 0})
    ->Iterations(300)
    ->Apply(bench::fixedIterationsUnderCallgrind)
    ->Unit(benchmark::kMicrosecond);

// A further Tab of an open chord whose HUD shows: the selection moves one entry.
void BM_TapStepInAnOpenChord(benchmark::State& state) {
  Desk d(40, 130);
  EventTap& tap = *d.app->delegate().eventTap();
  SwitcherController& switcher = *d.app->delegate().switcher();
  InputEvent open = triggerTab();
  tap.handle(open);
  d.loop.advance(0.2);  // the HUD shows
  bench::LatencySamples samples;
  for (auto _ : state) {
    InputEvent event = triggerTab();
    const std::int64_t simBefore = d.timed->spent();
    const auto start = bench::LatencySamples::Clock::now();
    benchmark::DoNotOptimize(tap.handle(event));
    samples.add(bench::LatencySamples::since(start), d.timed->spent() - simBefore);
  }
  samples.report(state);
  state.counters["entries"] = static_cast<double>(switcher.session() ? switcher.session()->size() : 0);
  commit(d);
}
BENCHMARK(BM_TapStepInAnOpenChord)->Unit(benchmark::kMicrosecond);

// A desk of the benchmark's first two arguments (applications, tabs), the stand-in timed on the
// monotonic clock, with the tap and the switcher its chords go through.
struct ChordDesk {
  explicit ChordDesk(const benchmark::State& state)
      : d(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
          bench::TimedWindowServer::Clocks::monotonicOnly) {}
  // Opens a chord with a trigger Tab, and counts its entries.
  void open() {
    InputEvent tab = triggerTab();
    tap.handle(tab);
    entries = switcher.session() ? switcher.session()->size() : 0;
  }
  void report(benchmark::State& state) const {
    samples.report(state);
    state.counters["entries"] = static_cast<double>(entries);
  }
  // Commits the chord, if still open, and lets a second pass before the next: the activation, and
  // pairing marks age out.
  void end() {
    commit(d);
    d.loop.advance(1.0);
    QApplication::processEvents();
    d.redateTabs();
  }

  Desk d;
  EventTap& tap = *d.app->delegate().eventTap();
  SwitcherController& switcher = *d.app->delegate().switcher();
  bench::LatencySamples samples;
  std::size_t entries = 0;
};

// The two desks of the chord rows, 36 and 250 entries, for a fixed number of chords: each
// iteration's untimed part (the HUD shown and drawn, the activation) is far longer than its timed
// one.
void twoDesks(benchmark::internal::Benchmark* b, int chords) {
  b->Args({12, 0})->Args({40, 130})->Iterations(chords)->Unit(benchmark::kMicrosecond);
}

// The release of Command in a chord whose HUD shows and has drawn: the chord commits and the HUD
// hides inside the callback; the activation follows at the loop's next turn. Args as above.
void BM_TapReleaseCommits(benchmark::State& state) {
  ChordDesk chords(state);
  auto& [d, tap, switcher, samples, entries] = chords;
  for (auto _ : state) {
    state.PauseTiming();
    chords.open();
    d.loop.advance(0.2);            // the HUD shows
    QApplication::processEvents();  // and draws its first frame
    state.ResumeTiming();
    InputEvent release = triggerReleased();
    const std::int64_t simBefore = d.standInWall();
    const auto start = bench::LatencySamples::wallNow();
    benchmark::DoNotOptimize(tap.handle(release));
    samples.add(bench::LatencySamples::wallNow() - start, d.standInWall() - simBefore);
    state.PauseTiming();
    if (switcher.session()) state.SkipWithError("the release did not commit");
    chords.end();
    state.ResumeTiming();
  }
  chords.report(state);
}
BENCHMARK(BM_TapReleaseCommits)->Apply([](benchmark::internal::Benchmark* b) { twoDesks(b, 300); });

// A second Tab within the 0.1 s reveal. The callback (own_p99_us) only moves the selection and
// leaves the HUD for the loop's next turn; frame_p99_us runs from the key to the HUD's first frame
// drawn at 2x, the next turn and the frost's picture of the desktop beneath included.
void BM_TapSecondTabWithinTheReveal(benchmark::State& state) {
  ChordDesk chords(state);
  auto& [d, tap, switcher, samples, entries] = chords;
  bench::LatencySamples frames;
  QImage image;
  for (auto _ : state) {
    state.PauseTiming();
    chords.open();
    d.loop.advance(0);  // what the opening Tab left for later
    state.ResumeTiming();
    InputEvent second = triggerTab();
    const std::int64_t simBefore = d.standInWall();
    const auto start = bench::LatencySamples::wallNow();
    benchmark::DoNotOptimize(tap.handle(second));
    const auto answered = bench::LatencySamples::wallNow();
    samples.add(answered - start, d.standInWall() - simBefore);
    d.loop.advance(0);
    QWidget* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == HUDController::kPanelName && w->isVisible()) panel = w;
    if (!panel) {
      state.SkipWithError("the HUD did not show");
      break;
    }
    // Drawn into a picture kept across the panel's sizes, as the window onto the desktop that
    // the panel is composed in keeps its own: a picture made anew at each new size faulted in its
    // fresh memory as part of the frame.
    const QSize pixels = panel->size() * 2;
    if (image.width() < pixels.width() || image.height() < pixels.height()) {
      image = QImage(pixels.expandedTo(image.size()), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(2);
    }
    {
      QPainter clear(&image);
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      clear.fillRect(QRect(QPoint(0, 0), panel->size()), Qt::transparent);
    }
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    frames.add(bench::LatencySamples::wallNow() - start, d.standInWall() - simBefore);
    state.PauseTiming();
    chords.end();
    state.ResumeTiming();
  }
  chords.report(state);
  frames.report(state, "frame_");
}
BENCHMARK(BM_TapSecondTabWithinTheReveal)->Apply([](benchmark::internal::Benchmark* b) { twoDesks(b, 200); });
BENCHMARK(BM_TapSecondTabWithinTheReveal)->Args({40, 50000})->Iterations(100)->Unit(benchmark::kMicrosecond);

// 100 chords over an inventory of 50,000 tabs, each shown and drawn and committed, as in a process
// of its own: resident_growth_mb is the resident set after them less the one after the first ten
// (which make what every chord then uses again), each read once the memory the chords freed went
// back, as it does a while after the last chord.
void BM_ResidentGrowthOver100Chords(benchmark::State& state) {
  ChordDesk chords(state);
  auto& [d, tap, switcher, samples, entries] = chords;
  auto chord = [&] {
    chords.open();
    d.loop.advance(0.2);            // the HUD shows
    QApplication::processEvents();  // and draws its first frame
    chords.end();
  };
  long before = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) chord();
    d.loop.advance(SwitcherController::kReturnMemoryAfter + 1);
    before = settledResidentBytes();
    for (int i = 0; i < 100; ++i) chord();
    d.loop.advance(SwitcherController::kReturnMemoryAfter + 1);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["resident_growth_mb"] = static_cast<double>(settledResidentBytes() - before) / 1e6;
  state.counters["resident_mb"] = static_cast<double>(settledResidentBytes()) / 1e6;
}
BENCHMARK(BM_ResidentGrowthOver100Chords)->Args({40, 50000})->Iterations(1)->Unit(benchmark::kMillisecond);

// What a chord-opening Tab left for the loop's next turn (freeing the lists it read, the
// browsers' checks), at 1,000 entries. Args as above.
void BM_LoopTurnAfterTriggerTab(benchmark::State& state) {
  ChordDesk chords(state);
  auto& [d, tap, switcher, samples, entries] = chords;
  for (auto _ : state) {
    state.PauseTiming();
    chords.open();
    state.ResumeTiming();
    const std::int64_t simBefore = d.standInWall();
    const auto start = bench::LatencySamples::wallNow();
    d.loop.runUntilIdle();
    samples.add(bench::LatencySamples::wallNow() - start, d.standInWall() - simBefore);
    state.PauseTiming();
    chords.end();
    state.ResumeTiming();
  }
  chords.report(state);
}
BENCHMARK(BM_LoopTurnAfterTriggerTab)->Args({200, 400})->Iterations(300)->Unit(benchmark::kMicrosecond);

// Command-Left with a terminal in front: the editing keys rewrite it to Control-A in place.
void BM_TapTerminalKeyDownRewritten(benchmark::State& state) {
  Desk d(12, 0);
  const auto terminal = d.launchApp("com.apple.Terminal", "Terminal", {"zsh"});
  d.desktop.activate(terminal);
  d.pause(1);
  EventTap& tap = *d.app->delegate().eventTap();
  for (auto _ : state) {
    InputEvent event{.type = EventType::keyDown,
                     .keyCode = platform::KeyCode::kLeftArrow,
                     .flags = platform::EventFlag::kCommand};
    benchmark::DoNotOptimize(tap.handle(event));
    if (event.keyCode != 0) state.SkipWithError("not rewritten");
  }
}
BENCHMARK(BM_TapTerminalKeyDownRewritten)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velvix
