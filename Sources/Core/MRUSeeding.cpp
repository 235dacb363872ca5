// How application and window entries enter the inventory: launch seeding and bumps.

#include <algorithm>

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Core/ChordSnapshot.hpp"
#include "Core/MRUManager.hpp"
#include "Core/Preferences.hpp"
#include "Platform/MainLoop.hpp"
#include "Support/DebugLog.hpp"

namespace velvix {

using platform::ActivationPolicy;
using platform::RunningApplication;

namespace {
// Gap between consecutive seeded entries' estimated activation times, so each later window ranks
// half a second older than the one before it.
constexpr double kSeedStep = 0.5;
// The first non-front row sits one second before the launch time. The offset grows for every row,
// front or not, so with no front row the third row lands at start - 2.0.
constexpr double kFirstSeedOffset = 1.0;
}  // namespace

// Title precedence is the window list's own title, then the accessibility title for the same
// window number, then the title already stored under this window's id.
std::optional<std::string> MRUManager::windowTitle(
    const WindowList::Info& info, const RunningApplication& app,
    const std::map<std::int64_t, std::string>& axTitles) const {
  if (!app.bundleIdentifier) return std::nullopt;
  // The window titles of excluded applications (password managers) are never shown.
  if (isExcluded(*app.bundleIdentifier)) return std::nullopt;
  if (info.title && !info.title->empty()) return info.title;
  if (auto it = axTitles.find(info.windowNumber); it != axTitles.end() && !it->second.empty())
    return it->second;
  auto existing = title(SwitchableItem::windowItemID(*app.bundleIdentifier, info.windowNumber));
  // A stored title equal to the app's name counts as no title, so it is not carried forward as if
  // the window had named itself; windowEntry then falls back to that name anyway.
  if (existing && app.localizedName && *existing == *app.localizedName) return std::nullopt;
  return existing;
}

// Builds an app-kind entry keyed by bundle ID and window number, labelled by the found title or
// else the app's name or bundle ID. Date and seeded flag are left to the caller.
SwitchableItem MRUManager::windowEntry(const WindowList::Info& info, const RunningApplication& app,
                                       const std::map<std::int64_t, std::string>& axTitles) const {
  SwitchableItem item;
  item.bundleID = app.bundleIdentifier.value_or("");
  item.id = SwitchableItem::windowItemID(item.bundleID, info.windowNumber);
  item.kind = ItemKind::app;
  item.windowNumber = info.windowNumber;
  auto title = windowTitle(info, app, axTitles);
  item.title = title && !title->empty() ? *title : app.localizedName.value_or(item.bundleID);
  item.pid = app.pid;
  return item;
}

void MRUManager::bumpApp(const RunningApplication& app, double date) {
  bumpApp(app, date, nullptr);
}

void MRUManager::bumpApp(const RunningApplication& app, double date, const ChordSnapshot& chord) {
  bumpApp(app, date, &chord);
}

void MRUManager::bumpApp(const RunningApplication& app, double date, const ChordSnapshot* chord) {
  // Only Regular or Accessory apps with a non-empty bundle identifier are bumped; the others
  // return without any change.
  if (app.activationPolicy != ActivationPolicy::Regular &&
      app.activationPolicy != ActivationPolicy::Accessory)
    return;
  if (!app.bundleIdentifier || app.bundleIdentifier->empty()) return;
  // A browser whose tabs the bridge reports becomes one app entry dated at the bump, not one entry
  // per window.
  if (auto browser = browsers::fromBundleID(*app.bundleIdentifier);
      browser && browserBridge_.reportsTabs(*browser)) {
    auto item = SwitchableItem::appItem(app, date);
    upsertApp(*item);
    return;
  }
  // Listed through its windows: the front one at the date, the others estimated just before it.
  const auto axTitles = ax_.windowTitlesByNumber(app.pid);
  std::vector<const WindowList::Info*> candidates;
  // With a chord the windows come from its snapshot and nothing is read, leaving read null.
  // Otherwise read keeps the shared list alive while windows refers into it.
  const auto read = chord ? nullptr : windowList_.sharedRealWindows(false);
  const std::vector<WindowList::Info>& windows = chord ? chord->windows() : *read;
  for (const auto& info : windows) {
    if (info.pid != app.pid) continue;
    // Off-screen windows without a title are skipped. When accessibility listed any titles, a
    // window it does not list is skipped too.
    if (!info.isOnScreen && (!info.title || info.title->empty())) continue;
    if (!axTitles.empty() && !axTitles.contains(info.windowNumber)) continue;
    candidates.push_back(&info);
  }
  if (candidates.empty()) return;
  std::optional<std::int64_t> chosen;
  // The front window is chosen only if it is a candidate; failing that, the first on-screen
  // candidate is chosen. With neither, nothing is bumped.
  if (auto front = chord ? windowList_.frontWindow(app.pid, *chord) : windowList_.frontWindow(app.pid))
    for (const auto* c : candidates)
      if (c->windowNumber == front->windowNumber) chosen = c->windowNumber;
  if (!chosen)
    for (const auto* c : candidates)
      if (c->isOnScreen) {
        chosen = c->windowNumber;
        break;
      }
  if (!chosen) return;
  // Each other window is dated kDeactivationBackdate before date, then kSeedStep further back per
  // window in list order; the second one sits at date - kDeactivationBackdate - 0.5.
  double offset = kDeactivationBackdate;
  std::vector<SwitchableItem> entries;
  entries.reserve(candidates.size());
  for (const auto* c : candidates) {
    SwitchableItem item = windowEntry(*c, app, axTitles);
    if (c->windowNumber == *chosen) {
      item.lastActivatedAt = date;
      item.seeded = false;
    } else {
      item.lastActivatedAt = date - offset;
      item.seeded = true;
      offset += kSeedStep;
    }
    entries.push_back(std::move(item));
  }
  upsertApps(entries);
}

void MRUManager::seedRunningApps() {
  // Only the front app's front window gets the launch time unseeded; every other window is seeded
  // with an older date in window-list order.
  const double start = now();
  const auto frontApp = workspace_.frontmostApplication();
  std::optional<std::int64_t> frontWindow;
  if (frontApp)
    if (auto w = windowList_.frontWindow(frontApp->pid)) frontWindow = w->windowNumber;
  // The own process is kept even when its policy is not Regular.
  const platform::Pid self = workspace_.ownPid();

  double offset = kFirstSeedOffset;
  // Accessibility titles are asked for once per process and reused for each of its windows.
  std::map<platform::Pid, std::map<std::int64_t, std::string>> axTitlesCache;
  std::vector<SwitchableItem> entries;
  for (const auto& row : windowList_.realWindows(true)) {
    auto app = workspace_.application(row.pid);
    if (!app || !app->bundleIdentifier || app->bundleIdentifier->empty()) continue;
    if (app->activationPolicy != ActivationPolicy::Regular && app->pid != self) continue;
    const bool isFront = frontApp && row.pid == frontApp->pid && frontWindow == row.windowNumber;

    SwitchableItem item;
    auto browser = browsers::fromBundleID(*app->bundleIdentifier);
    if (browser && browserBridge_.reportsTabs(*browser)) {
      item.id = SwitchableItem::appID(*app->bundleIdentifier);
      item.kind = ItemKind::app;
      item.bundleID = *app->bundleIdentifier;
      item.title = app->localizedName.value_or(*app->bundleIdentifier);
      item.pid = app->pid;
    } else {
      auto cached = axTitlesCache.find(row.pid);
      if (cached == axTitlesCache.end())
        cached = axTitlesCache.emplace(row.pid, ax_.windowTitlesByNumber(row.pid)).first;
      // A window the application does not list is no window it shows.
      if (!cached->second.empty() && !cached->second.contains(row.windowNumber)) continue;
      item = windowEntry(row, *app, cached->second);
    }
    if (isFront) {
      item.lastActivatedAt = start;
      item.seeded = false;
    } else {
      item.lastActivatedAt = start - offset;
      item.seeded = true;
    }
    // The offset advances for the front row too, so each date reflects the row's position in the
    // list.
    offset += kSeedStep;
    entries.push_back(std::move(item));
  }
  upsertApps(entries);
  // The offset is passed by reference, so minimized windows continue below the last on-screen one.
  seedMinimizedWindows(offset);
}

// Minimized windows rank after every on-screen window: they continue the running offset.
void MRUManager::seedMinimizedWindows(double& offset) {
  // Windows in the full list but absent from the on-screen list are candidates. Each owning app is
  // asked for its window states until the time budget runs out.
  std::set<std::int64_t> onScreen;
  for (const auto& row : windowList_.realWindows(true)) onScreen.insert(row.windowNumber);
  std::vector<WindowList::Info> offScreen;
  for (auto& row : windowList_.realWindows(false))
    if (!onScreen.contains(row.windowNumber)) offScreen.push_back(std::move(row));
  if (offScreen.empty()) return;

  const double start = now();
  const double deadline = loop_.uptime() + kMinimizedSeedBudget;
  std::vector<platform::Pid> pids;
  for (const auto& row : offScreen)
    if (std::find(pids.begin(), pids.end(), row.pid) == pids.end()) pids.push_back(row.pid);
  for (platform::Pid pid : pids) {
    // The budget is checked before each app; entries already upserted stay.
    if (loop_.uptime() > deadline) {
      log_.log(
          "seed: ran out of budget before every app with an off-screen window was asked about minimized "
          "windows");
      return;
    }
    auto app = workspace_.application(pid);
    if (!app || !app->bundleIdentifier || app->activationPolicy != ActivationPolicy::Regular) continue;
    // Browsers are asked only when isEditor holds for them and their Chromium connection is not
    // live.
    if (auto browser = browsers::fromBundleID(*app->bundleIdentifier)) {
      if (!browsers::isEditor(*browser)) continue;
      if (browserBridge_.isChromiumConnected(*browser)) continue;
    }
    auto states = ax_.windowStatesIfEnumerable(pid);
    // Apps whose windows cannot be enumerated are skipped.
    if (!states) continue;
    std::set<std::int64_t> minimized;
    for (const auto& s : *states)
      if (s.minimized) minimized.insert(s.number);
    if (minimized.empty()) continue;
    for (const auto& row : offScreen) {
      if (row.pid != pid || !minimized.contains(row.windowNumber)) continue;
      // An empty title map leaves the window list's title or the stored title.
      SwitchableItem item = windowEntry(row, *app, {});
      item.lastActivatedAt = start - offset;
      item.seeded = true;
      offset += kSeedStep;
      // Each minimized window is upserted on its own as it is found.
      upsertApp(item);
    }
  }
}

}  // namespace velvix
