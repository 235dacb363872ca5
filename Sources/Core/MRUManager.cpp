#include "Core/MRUManager.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Core/Preferences.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/ProcessTable.hpp"
#include "Support/DebugLog.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

MRUManager::MRUManager(Collaborators collaborators)
    : loop_(collaborators.loop),
      workspace_(collaborators.workspace),
      processes_(collaborators.processes),
      notifications_(collaborators.notifications),
      log_(collaborators.log),
      preferences_(collaborators.preferences),
      windowList_(collaborators.windowList),
      ax_(collaborators.ax),
      runningApps_(collaborators.runningApps),
      thumbnails_(collaborators.thumbnails),
      browserBridge_(collaborators.browserBridge),
      appleScripts_(collaborators.appleScripts),
      permissions_(collaborators.permissions),
      appMonitor_(collaborators.appMonitor) {
  preferencesObservation_ = notifications_.observe(Preferences::kChangedNotification, loop_,
                                                   [this](const auto&) { applyPreferences(); });
  auto& workspace = workspace_.notificationCenter();
  sleepObservation_ = workspace.observe(platform::WorkspaceNotification::kWillSleep, loop_,
                                        [this](const auto&) { sleepBegan_ = now(); });
  wakeObservation_ = workspace.observe(platform::WorkspaceNotification::kDidWake, loop_,
                                       [this](const auto&) { creditSleepTime(); });
  // Read again once the change is done, on the loop: a browser's report of tens of thousands of
  // tabs is followed by a key press some time later, which then finds them read.
  items_.onRecencyLost = [this] {
    loop_.post([this, watch = alive_.watch()] {
      if (!watch.expired()) items_.recency();
    });
  };
}

double MRUManager::now() const {
  return loop_.now();
}

void MRUManager::sortByRecency(std::vector<SwitchableItem>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const SwitchableItem& a, const SwitchableItem& b) { return recencyBefore(a, b); });
}

void MRUManager::removeWhere(const std::function<bool(const SwitchableItem&)>& remove) {
  std::vector<std::string> removed;
  // Where each entry goes: the next ranking starts from the last one's order, which is kept for
  // the entries that stay (a removal from an inventory of tens of thousands otherwise leaves an
  // order the ranking has to sort anew).
  std::vector<std::uint32_t> movedTo(items_.size(), UINT32_MAX);
  std::uint32_t kept = 0, at = 0;
  std::erase_if(items_.change(), [&](const SwitchableItem& item) {
    const std::uint32_t index = at++;
    if (!remove(item)) {
      movedTo[index] = kept++;
      return false;
    }
    removed.push_back(item.id);
    return true;
  });
  if (removed.empty()) return;
  std::size_t placed = 0;
  for (const std::uint32_t index : rankOrder_)
    if (index < movedTo.size() && movedTo[index] != UINT32_MAX) rankOrder_[placed++] = movedTo[index];
  rankOrder_.resize(placed);
  for (const auto& id : removed) thumbnails_.remove(id);
}

void MRUManager::placeForTesting(const std::vector<SwitchableItem>& batch) {
  std::unordered_map<std::string, std::size_t> places;
  const std::vector<SwitchableItem>& all = items_.all();
  for (std::size_t i = 0; i < all.size(); ++i) places.emplace(all[i].id, i);  // the first with its id
  for (const SwitchableItem& item : batch) {
    const auto [place, added] = places.emplace(item.id, items_.size());
    if (added) {
      items_.change().push_back(item);
    } else {
      items_.change(place->second) = item;
    }
  }
}

std::optional<std::string> MRUManager::focusedTabID(Browser browser) const {
  auto focused = focusedTabID_.find(browser);
  return focused == focusedTabID_.end() ? std::nullopt : std::optional<std::string>(focused->second);
}

int MRUManager::reconcileStrikes(const std::string& id) const {
  auto strikes = reconcileStrikes_.find(id);
  return strikes == reconcileStrikes_.end() ? 0 : strikes->second;
}

void MRUManager::upsertApp(const SwitchableItem& item) {
  SwitchableItem* it = entry(item.id);
  if (!it) {
    items_.change().push_back(item);
    return;
  }
  merge(*it, item);
}

void MRUManager::upsertApps(const std::vector<SwitchableItem>& batch) {
  // One walk through the entries finds them all: an application of a large desktop has dozens of
  // windows, and each looked for alone was a walk through thousands of entries.
  constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);
  std::unordered_map<std::string_view, std::size_t> places;
  // The start all the batch's ids share ("win:" and the bundle id, for one application's windows):
  // an entry without it is none of them, told without hashing its id.
  std::string_view shared = batch.empty() ? std::string_view() : std::string_view(batch.front().id);
  for (const SwitchableItem& item : batch) {
    places.emplace(item.id, kNotListed);
    const auto differs = std::mismatch(shared.begin(), shared.end(), item.id.begin(), item.id.end()).first;
    shared = shared.substr(0, static_cast<std::size_t>(differs - shared.begin()));
  }
  std::size_t unfound = places.size();
  const std::vector<SwitchableItem>& all = items_.all();
  for (std::size_t i = 0; i < all.size() && unfound > 0; ++i) {
    if (!all[i].id.starts_with(shared)) continue;
    if (auto place = places.find(all[i].id); place != places.end() && place->second == kNotListed) {
      place->second = i;  // the first entry with the id, as upsertApp finds it
      --unfound;
    }
  }
  for (const SwitchableItem& item : batch) {
    std::size_t& place = places[item.id];
    if (place != kNotListed) {
      merge(items_.change(place), item);
      continue;
    }
    place = items_.size();
    items_.change().push_back(item);
  }
}

void MRUManager::merge(SwitchableItem& entry, const SwitchableItem& item) {
  if (item.seeded) {
    // An estimate never changes an entry the user used.
    if (entry.seeded) entry.lastActivatedAt = std::max(entry.lastActivatedAt, item.lastActivatedAt);
  } else {
    entry.lastActivatedAt = std::max(entry.lastActivatedAt, item.lastActivatedAt);
    entry.seeded = false;
  }
  entry.pid = item.pid;
  entry.title = item.title;
}

void MRUManager::markActivated(const std::string& id) {
  const SwitchableItem* found = find(id);
  if (!found) return;
  const double date = now();
  // The front window's poll marks its entry every second. A date that moves later changes nothing
  // the timer pass judges by (it expires only old dates), so only one that moves earlier counts.
  const auto index = static_cast<std::size_t>(found - items_.all().data());
  SwitchableItem& e = date < found->lastActivatedAt ? items_.change(index) : items_.changeUncounted(index);
  e.lastActivatedAt = date;
  e.seeded = false;
}

void MRUManager::refreshFrontWindow(const std::string& bundleID, std::int64_t windowNumber) {
  markActivated(SwitchableItem::windowItemID(bundleID, windowNumber));
}

void MRUManager::removeItem(const std::string& id) {
  removeWhere([&](const SwitchableItem& e) { return e.id == id; });
}

void MRUManager::removeApp(const std::string& bundleID) {
  removeWhere([&](const SwitchableItem& e) { return e.kind == ItemKind::app && e.bundleID == bundleID; });
}

const SwitchableItem* MRUManager::find(const std::string& id) const {
  // The entry found last, when asked for again, spares a walk through thousands.
  const std::vector<SwitchableItem>& items = items_.all();
  const std::uint64_t changes = items_.changes();
  if (lastFound_ && changes == lastFound_->changes && items[lastFound_->index].id == id)
    return &items[lastFound_->index];
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) {
      lastFound_ = Found{changes, i};
      return &items[i];
    }
  return nullptr;
}

std::optional<std::string> MRUManager::title(const std::string& id) const {
  if (const SwitchableItem* e = find(id)) return e->title;
  return std::nullopt;
}

std::optional<std::string> MRUManager::mostRecentTabItemID(Browser browser) const {
  if (bestTabs_ && bestTabs_->edits == items_.edits()) {
    const std::uint32_t index = bestTabs_->index[static_cast<std::size_t>(browser)];
    if (index == UINT32_MAX) return std::nullopt;
    return items_[index].id;
  }
  const SwitchableItem* best = nullptr;
  for (const auto& e : items_) {
    if (e.kind != ItemKind::tab || e.browser != browser) continue;
    if (!best || (best->seeded == e.seeded && e.lastActivatedAt > best->lastActivatedAt) ||
        (best->seeded && !e.seeded))
      best = &e;
  }
  return best ? std::optional<std::string>(best->id) : std::nullopt;
}

void MRUManager::enforceCaps() {
  tabMovedSinceCaps_ = false;
  // A limit below 1 would drop every tab; the store keeps at least one.
  const auto perWindow = static_cast<std::size_t>(std::max(1, preferences_.perWindowTabLimit.get()));
  const auto overall = static_cast<std::size_t>(std::max(1, preferences_.universalTabLimit.get()));
  auto byRecency = [](const SwitchableItem* a, const SwitchableItem* b) { return recencyBefore(*a, *b); };

  // Ordered and counted through pointers: entries are only read until the removal.
  std::map<std::string, std::vector<const SwitchableItem*>> byWindow;
  std::size_t tabCount = 0;
  for (const auto& e : items_) {
    if (e.kind != ItemKind::tab) continue;
    ++tabCount;
    byWindow[e.bundleID + "|" + e.session.value_or("-") + "|" + e.windowID.value_or("?")].push_back(&e);
  }
  std::set<std::string> surplus;
  for (auto& [key, group] : byWindow) {
    if (group.size() <= perWindow) continue;
    std::stable_sort(group.begin(), group.end(), byRecency);
    for (std::size_t i = perWindow; i < group.size(); ++i) surplus.insert(group[i]->id);
  }
  if (!surplus.empty()) {
    removeWhere([&](const SwitchableItem& e) { return surplus.contains(e.id); });
    tabCount = static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [](const SwitchableItem& e) { return e.kind == ItemKind::tab; }));
  }
  if (tabCount <= overall) return;

  std::vector<const SwitchableItem*> tabs;
  tabs.reserve(tabCount);
  for (const auto& e : items_)
    if (e.kind == ItemKind::tab) tabs.push_back(&e);
  std::stable_sort(tabs.begin(), tabs.end(), byRecency);
  std::set<std::string> overflow;
  for (std::size_t i = overall; i < tabs.size(); ++i) overflow.insert(tabs[i]->id);
  removeWhere([&](const SwitchableItem& e) { return e.kind == ItemKind::tab && overflow.contains(e.id); });
}

void MRUManager::applyPreferences() {
  if (!preferences_.includePrivateTabs.get())
    removeWhere([](const SwitchableItem& e) { return e.isPrivate; });
  hideExcludedWindowTitles();
  enforceCaps();
}

// The window titles of excluded applications are never shown: a window entry of an application
// that has just been excluded takes its application's name at once, not at its next bump.
void MRUManager::hideExcludedWindowTitles() {
  for (auto& e : items_.change()) {
    if (e.kind != ItemKind::app || !e.windowNumber || !isExcluded(e.bundleID)) continue;
    std::optional<std::string> name;
    if (e.pid)
      if (auto app = workspace_.application(*e.pid)) name = app->localizedName;
    e.title = name && !name->empty() ? *name : e.bundleID;
  }
}

// Time asleep adds to no entry's age: every date moves forward by the slept interval.
void MRUManager::creditSleepTime() {
  if (!sleepBegan_) return;
  const double slept = now() - *sleepBegan_;
  sleepBegan_.reset();
  if (slept <= 0) return;
  for (auto& e : items_.change()) e.lastActivatedAt += slept;
}

bool MRUManager::isExcluded(const std::string& bundleID) const {
  const auto& excluded = preferences_.excludedBundleIDs.get();
  return std::find(excluded.begin(), excluded.end(), bundleID) != excluded.end();
}

// Dead: no running application for the id and the process is gone (a process of another user
// answers the probe with a permission error: it lives).
bool MRUManager::isDead(platform::Pid pid) const {
  // A running application, asked for without taking its snapshot.
  if (!workspace_.isTerminated(pid)) return false;
  if (pid <= 0) return true;
  return processes_.probe(pid) == platform::ProcessTable::Probe::gone;
}

}  // namespace velvix
