// How entries leave the inventory when what they stand for is gone: the timer pass (expiry and
// dead windows) and the reconciliation of a browser's tabs against a live enumeration. Removals
// that rest on an absence are confirmed first: two passes for a window, strikes for a tab, and
// an empty enumeration counts only when the browser provably has no window.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/AppleScriptBridge.hpp"
#include "Core/MRUManager.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Privacy.hpp"
#include "Support/DebugLog.hpp"
#include "Support/IntegerSet.hpp"
#include "Support/LogText.hpp"
#include "Support/PermissionsService.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

using logtext::quotedList;

namespace {

// Whether `e` comes before `best` in the recency order: a real use before an estimate, then the
// later date; the first entry of equal ones stays first.
bool newerThan(const SwitchableItem& e, const SwitchableItem& best) {
  return (best.seeded == e.seeded && e.lastActivatedAt > best.lastActivatedAt) || (best.seeded && !e.seeded);
}

// A text's length and its last (up to) seven bytes in one number: two addresses that differ in
// either are told apart without reading the rest of them.
std::int64_t lengthAndTail(std::string_view text) {
  std::uint64_t tail = 0;
  const std::size_t n = std::min<std::size_t>(text.size(), 7);
  if (n > 0) std::memcpy(&tail, text.data() + text.size() - n, n);
  return static_cast<std::int64_t>((tail << 8) ^ text.size());
}

}  // namespace

void MRUManager::purgeDeadAndExpired() {
  const auto live = windowList_.liveWindowKeys();
  // No window list: nothing can be told, not even tab ages. A list with no window in it is read,
  // and says that the windows in the inventory are gone.
  if (!live) return;
  const double cutOff = now() - kTabExpiry;
  // At rest nothing changed since the last pass that found nothing: the same entries against the
  // same windows, and no tab old enough yet. The entries are not looked at again: thousands of
  // them, left alone for seconds, cost more to read than all the rest of a quiet second.
  const std::uint64_t changes = items_.changes();
  if (quietPass_ && changes == quietPass_->changes && live == quietPass_->live &&
      !(quietPass_->oldestTab < cutOff) && deadWindowStrikes_.empty())
    return;
  quietPass_.reset();

  // One pass over the inventory, which runs to thousands of large entries: the entry first in the
  // recency order is found in the same pass as the entries that go, and the expired tabs spare it
  // afterwards. Mostly nothing goes.
  struct Going {
    const SwitchableItem* entry;
    bool expired;  // else a dead window
  };
  std::vector<Going> going;
  const SwitchableItem* newest = nullptr;
  double oldestTab = std::numeric_limits<double>::infinity();
  for (const auto& e : items_) {
    if (!newest || newerThan(e, *newest)) newest = &e;
    if (e.kind == ItemKind::tab) {
      if (e.lastActivatedAt < oldestTab) oldestTab = e.lastActivatedAt;
      if (e.lastActivatedAt < cutOff) going.push_back({&e, true});
      continue;
    }
    if (!e.windowNumber) continue;
    if (live->hasNumber(*e.windowNumber)) {
      if (!deadWindowStrikes_.empty()) deadWindowStrikes_.erase(e.id);
      continue;
    }
    const int strikes = ++deadWindowStrikes_[e.id];
    if (strikes >= kDeadWindowStrikes) {
      deadWindowStrikes_.erase(e.id);
      going.push_back({&e, false});
    }
  }

  std::vector<std::string> removedTagged;
  std::set<std::string> removed;
  for (const Going& g : going) {
    if (g.expired && g.entry->id == newest->id) continue;
    removed.insert(g.entry->id);
    removedTagged.push_back(g.entry->id + (g.expired ? "[expired]" : "[deadwin]"));
  }
  if (!removed.empty()) removeWhere([&](const SwitchableItem& e) { return removed.contains(e.id); });
  std::erase_if(deadWindowStrikes_, [&](const auto& entry) {
    return std::none_of(items_.begin(), items_.end(),
                        [&](const SwitchableItem& e) { return e.id == entry.first; });
  });
  if (!removedTagged.empty()) log_.log("purgeDeadAndExpired removed " + quotedList(removedTagged));
  if (removed.empty() && deadWindowStrikes_.empty()) quietPass_ = {changes, live, oldestTab};
}

bool MRUManager::isProvablyWindowless(platform::Pid pid) const {
  auto states = ax_.windowStatesIfEnumerable(pid);
  if (!states || !states->empty()) return false;
  std::vector<std::int64_t> own;
  for (const auto& w : windowList_.realWindows(false))
    if (w.pid == pid) own.push_back(w.windowNumber);
  return windowList_.numbersOnHiddenSpaces(own).empty();
}

std::set<std::string> MRUManager::reconcile(Browser browser, const std::vector<std::string>& liveKeys,
                                            int strikeLimit) {
  const std::vector<std::string_view> views(liveKeys.begin(), liveKeys.end());
  return reconcileKeys(browser, views, strikeLimit);
}

std::set<std::string> MRUManager::reconcileKeys(Browser browser, std::span<const std::string_view> liveKeys,
                                                int strikeLimit) {
  const std::string name(browsers::rawValue(browser));
  if (liveKeys.empty()) {
    auto app = runningApps_.first(std::string(browsers::bundleID(browser)));
    if (!app || !isProvablyWindowless(app->pid)) {
      log_.log("reconcile " + name + ": empty enumeration ignored");
      return {};
    }
  }
  auto isTab = [&](const SwitchableItem& e) { return e.kind == ItemKind::tab && e.browser == browser; };
  auto countable = [&](const SwitchableItem& e) {
    return isTab(e) && e.url && !e.url->empty() && *e.url != kAuxPlaceholderURL;
  };

  // A scripted entry for a tab that the extension also reports is a duplicate.
  std::set<std::string> extensionURLs;
  for (const auto& e : items_)
    if (isTab(e) && e.source == TabSource::webExtension && e.url) extensionURLs.insert(*e.url);
  std::vector<std::string> duplicates;
  for (const auto& e : items_)
    if (countable(e) && e.source == TabSource::appleScript && isIdentifyingURL(*e.url) &&
        extensionURLs.contains(*e.url))
      duplicates.push_back(e.id);
  if (!duplicates.empty()) {
    std::set<std::string> dup(duplicates.begin(), duplicates.end());
    removeWhere([&](const SwitchableItem& e) { return isTab(e) && dup.contains(e.id); });
  }

  // How often each address of the browser's entries is listed. An enumeration lists every open
  // tab, tens of thousands in a large browser, against the few the inventory holds: only those
  // few are counted, and a key is hashed whole only when its length and its last bytes are
  // those of one of them.
  std::unordered_map<std::string_view, int> liveCounts;
  IntegerSet tails;
  for (const auto& e : items_)
    if (countable(e) && liveCounts.emplace(*e.url, 0).second) tails.insert(lengthAndTail(*e.url));
  if (!liveCounts.empty())
    for (const std::string_view key : liveKeys)
      if (tails.contains(lengthAndTail(key)))
        if (auto counted = liveCounts.find(key); counted != liveCounts.end()) ++counted->second;

  // Missing: not listed at all (unless used in the last few seconds), or listed fewer times
  // than the store holds it, in which case the least recent ones miss.
  const double graceStart = now() - kRecentActivationGrace;
  std::set<std::string> missing;
  std::map<std::string, std::vector<SwitchableItem>> byURL;
  for (const auto& e : items_) {
    if (!countable(e)) continue;
    byURL[*e.url].push_back(e);
    auto count = liveCounts.find(*e.url);
    if (e.lastActivatedAt <= graceStart && (count == liveCounts.end() || count->second == 0))
      missing.insert(e.id);
  }
  for (auto& [url, group] : byURL) {
    auto count = liveCounts.find(url);
    if (count == liveCounts.end() || count->second == 0) continue;
    if (group.size() <= static_cast<std::size_t>(count->second)) continue;
    sortByRecency(group);
    for (std::size_t i = static_cast<std::size_t>(count->second); i < group.size(); ++i)
      missing.insert(group[i].id);
  }

  std::vector<std::string> struck;
  for (const auto& e : items_) {
    if (!isTab(e)) continue;
    if (!missing.contains(e.id)) {
      reconcileStrikes_.erase(e.id);
      unresolvableIDs_.erase(e.id);
      continue;
    }
    const int strikes = reconcileStrikes_[e.id] + 1;
    if (unresolvableIDs_.contains(e.id) || strikes >= strikeLimit) {
      reconcileStrikes_.erase(e.id);
      unresolvableIDs_.erase(e.id);
      struck.push_back(e.id);
    } else {
      reconcileStrikes_[e.id] = strikes;
    }
  }
  if (!struck.empty()) {
    std::set<std::string> gone(struck.begin(), struck.end());
    removeWhere([&](const SwitchableItem& e) { return isTab(e) && gone.contains(e.id); });
  }

  std::set<std::string> tabIDs;
  for (const auto& e : items_)
    if (e.kind == ItemKind::tab) tabIDs.insert(e.id);
  std::erase_if(reconcileStrikes_, [&](const auto& entry) { return !tabIDs.contains(entry.first); });
  std::erase_if(unresolvableIDs_, [&](const std::string& id) { return !tabIDs.contains(id); });

  std::vector<std::string> removed = duplicates;
  removed.insert(removed.end(), struck.begin(), struck.end());
  if (!removed.empty())
    log_.log("reconcile " + name + " liveKeys=" + std::to_string(liveKeys.size()) +
             " removed=" + quotedList(removed) + " (dup=" + std::to_string(duplicates.size()) +
             " strike=" + std::to_string(struck.size()) + ")");
  return {removed.begin(), removed.end()};
}

void MRUManager::noteUnresolvableTab(const std::string& id, Browser browser) {
  if (!find(id)) return;
  unresolvableIDs_.insert(id);
  verifyTabs(browser);
}

void MRUManager::verifyTabs(Browser browser) {
  if (browsers::isEditor(browser)) return;
  if (permissions_.automationStatus(browser) != platform::Privacy::kAutomationGranted) return;
  auto last = lastTabVerification_.find(browser);
  if (last != lastTabVerification_.end() && loop_.uptime() - last->second < kVerificationInterval) return;
  lastTabVerification_[browser] = loop_.uptime();
  appleScripts_.liveTabKeysAsync(browser, [this, browser](std::optional<AppleScriptOutput::Lines> keys) {
    if (keys) reconcileKeys(browser, keys->views(), kStrikeLimit);
  });
}

}  // namespace velvix
