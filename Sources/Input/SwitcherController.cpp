#include "Input/SwitcherController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Bridge/AppleScriptBridge.hpp"
#include "Core/Activator.hpp"
#include "Core/AppMonitor.hpp"
#include "Core/ChordSnapshot.hpp"
#include "Core/Closer.hpp"
#include "Core/MRUManager.hpp"
#include "Core/Preferences.hpp"
#include "Core/Services.hpp"
#include "Core/TabMover.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Core/WindowList.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/InputState.hpp"
#include "Platform/Linux/FreedMemory.hpp"
#include "Platform/Privacy.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Utf8.hpp"
#include "Support/AppIcon.hpp"
#include "Support/DebugLog.hpp"
#include "Support/PermissionsService.hpp"
#include "Support/RunningApps.hpp"
#include "UI/HUD/HUDController.hpp"
#include "UI/HUD/HUDModel.hpp"

namespace velvix {
namespace {

HUDController::Collaborators hudCollaborators(Services& services) {
  return {.loop = *services.loop,
          .preferences = *services.preferences,
          .privacy = *services.privacy,
          .screens = *services.screens,
          .accessibilityDisplay = *services.accessibilityDisplay,
          .thumbnails = *services.thumbnails,
          .screenCapture = *services.screenCapture,
          .runningApps = *services.runningApps,
          .windowList = *services.windowList,
          .badges = *services.badges,
          .favicons = *services.favicons,
          .desktopPicture = services.desktopPicture,
          .screenPlacement = *services.placement};
}

}  // namespace

SwitcherController::SwitcherController(Services& services)
    : services_(services), hud_(std::make_unique<HUDController>(hudCollaborators(services))) {
  HUDModel& model = hud_->model();
  auto watch = alive_.watch();
  model.onCommit = [this, watch](int position) {
    if (watch.expired() || !session_ || position < 0) return;
    index_ = static_cast<std::size_t>(position);
    commit();
  };
  model.onClose = [this, watch](int position) {
    if (!watch.expired() && position >= 0) closeItem(static_cast<std::size_t>(position));
  };
  model.onMoveTab = [this, watch](int source, int target) {
    if (!watch.expired() && source >= 0 && target >= 0)
      moveTab(static_cast<std::size_t>(source), static_cast<std::size_t>(target));
  };
  hud_->setAppIconProvider(
      [icons = services_.appIcons](const std::string& bundleID, std::optional<platform::Pid> pid) {
        return icons->icon(bundleID, pid);
      });
  model.canDrag = [mover = services_.tabMover](const SwitchableItem& item) { return mover->canDrag(item); };
  model.canDrop = [mover = services_.tabMover](const SwitchableItem& dragged, const SwitchableItem& target) {
    return mover->canDrop(dragged, target);
  };
}

SwitcherController::~SwitcherController() = default;

std::uint64_t SwitcherController::triggerFlag() const {
  return services_.preferences->hotkeyMode.get() == HotkeyMode::optionTab ? platform::EventFlag::kOption
                                                                          : platform::EventFlag::kCommand;
}

bool SwitcherController::triggerHeld() const {
  return (services_.input->modifierFlags() & triggerFlag()) == triggerFlag();
}

struct SwitcherController::RankedList {
  std::vector<SwitchableItem> items;
  MRUManager::ListSources sources;
  std::uint64_t rankedAt = 0;
};

bool SwitcherController::begin(bool reverse, bool watchingRelease) {
  // The last chord's choice is carried out before this one reads the desktop: keys that come in a
  // burst (a loaded machine) can open this chord before the loop turned to that choice, and this
  // chord must list it first.
  activateCommitted();
  const double started = services_.loop->uptime();
  returnMemoryTimer_.invalidate();  // the user is switching again
  // Everything below is told from one read of the platform (the window list, whether the
  // browsers run), made now and handed along.
  const ChordSnapshot& snapshot = lastSnapshot_.emplace(*services_.windowList, *services_.runningApps);
  auto finish = [&] {
    const double ms = (services_.loop->uptime() - started) * 1000.0;
    if (ms > kSlowBeginMilliseconds) {
      char line[64];
      std::snprintf(line, sizeof line, "chord begin slow: %.0fms", ms);
      services_.log->health(line);
    }
  };
  AppMonitor& monitor = *services_.appMonitor;
  auto front = services_.workspace->frontmostApplication();
  if (front && !monitor.tabSnapshotTakenWithin(kSnapshotFreshFor)) monitor.snapshotCurrentTab(*front, false);
  monitor.recordFrontmostWindowNow(snapshot);

  const std::shared_ptr<RankedList> ranked = freeRankedList();
  std::vector<SwitchableItem>& list = ranked->items;
  services_.mru->rankedForSwitcher(list, snapshot, &ranked->sources);
  list = services_.mru->resolvingOffScreenWindows(std::move(list), snapshot, &ranked->sources);
  ranked->rankedAt = ++rankings_;
  logSnapshot(list);
  if (list.empty()) {
    services_.log->health("chord not opened: the switcher list came back empty");
    finish();
    return false;
  }
  monitor.captureFrontmostForChord(snapshot);
  monitor.chordBegan();
  ++generation_;
  const std::size_t count = list.size();
  session_ = std::shared_ptr<std::vector<SwitchableItem>>(ranked, &list);
  index_ = count == 1 ? 0 : reverse ? count - 1 : 1;
  hudShown_ = false;
  hudPending_ = false;
  // The delays count from the key press: the work above (thousands of entries ranked, the
  // applications asked about their windows) is no part of the wait the user is given.
  const double spent = services_.loop->uptime() - started;
  hudRevealTimer_ = services_.loop->after(std::max(0.0, kHUDRevealDelay - spent), [this] {
    if (session_ && !hudShown_) showHUD();
  });
  hudPrepared_ = false;
  hudPrepareTimer_ = services_.loop->after(std::max(0.0, kHUDRevealDelay - kHUDPrepareAhead - spent), [this] {
    if (!session_ || hudShown_) return;
    hud_->prepare(session_, static_cast<int>(index_));
    hudPrepared_ = true;
    sessionAsPrepared_ = true;
  });
  startStuckChordWatchdog();
  if (watchingRelease) watchForRelease();
  verifySession(*session_);
  finish();
  return true;
}

void SwitcherController::showHUD() {
  hudShown_ = true;
  hudPending_ = false;
  if (std::exchange(hudPrepared_, false) && sessionAsPrepared_)
    hud_->showPrepared(static_cast<int>(index_));
  else
    hud_->show(session_, static_cast<int>(index_));
}

// A Tab or arrow key answers before anything is drawn: the HUD counts as shown for the chord at
// once and is built and put on screen at the loop's next turn, with the selection as it is then.
void SwitcherController::showHUDSoon() {
  hudShown_ = true;
  hudPending_ = true;
  services_.loop->post([this, watch = alive_.watch(), generation = generation_] {
    if (!watch.expired() && generation == generation_ && session_ && hudPending_) showHUD();
  });
}

void SwitcherController::step(bool reverse) {
  if (!session_) return;
  const std::size_t count = session_->size();
  index_ = (index_ + (reverse ? count - 1 : 1)) % count;
  if (!hudShown_) {
    showHUDSoon();  // a second Tab within 0.1 s shows the HUD without waiting for the reveal
  } else if (!hudPending_) {
    hud_->model().setSelectedIndex(static_cast<int>(index_));
  }
}

void SwitcherController::stepRow(bool down) {
  if (!session_) return;
  // The rows are the HUD's layout: a HUD still to be shown is laid out now.
  if (!hudShown_ || hudPending_) showHUD();
  const auto& rows = hud_->model().rows();
  std::optional<std::size_t> r, c;
  for (std::size_t i = 0; i < rows.size() && !r; ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      if (rows[i][j] == static_cast<int>(index_)) {
        r = i;
        c = j;
        break;
      }
  if (rows.size() < 2 || !r) {
    step(!down);
    return;
  }
  const std::size_t t = (*r + (down ? 1 : rows.size() - 1)) % rows.size();
  // An empty row has no entry to select: stepping by row then does nothing.
  if (rows[t].empty()) return;
  const double share = (static_cast<double>(*c) + 0.5) / static_cast<double>(rows[*r].size()) *
                       static_cast<double>(rows[t].size());
  const std::size_t column = std::min(rows[t].size() - 1, static_cast<std::size_t>(std::floor(share)));
  index_ = static_cast<std::size_t>(rows[t][column]);
  hud_->model().setSelectedIndex(static_cast<int>(index_));
}

void SwitcherController::commit() {
  if (!session_) return;
  HUDModel& model = hud_->model();
  if (hudShown_ && !hudPending_ && model.dragIndex()) {
    // A tab is being dragged: the release drops it; nothing is activated.
    model.endDrag(model.dropIndex());
    cancel();
    return;
  }
  hudRevealTimer_.invalidate();
  hudPrepareTimer_.invalidate();
  stopStuckChordWatchdog();
  auto items = std::move(session_);
  const std::size_t selected = index_;
  services_.appMonitor->chordEnded();
  const bool hideHUD = (hudShown_ && !hudPending_) || std::exchange(hudPrepared_, false);
  hudShown_ = false;
  hudPending_ = false;
  // The panel is taken off screen on the loop's next turn, before anything else is drawn and before
  // the activation work starts: the release answers without waiting for the toolkit's hide.
  committed_ = [this, items = std::move(items), selected, hideHUD]() mutable {
    if (hideHUD && !hudShown_) hud_->hide();
    services_.activator->activate(*items, selected);
    items.reset();  // its list serves the next chord
    returnMemoryLater();
  };
  services_.loop->post([this, watch = alive_.watch()] {
    if (!watch.expired()) activateCommitted();
  });
}

void SwitcherController::activateCommitted() {
  if (!committed_) return;
  auto choice = std::move(committed_);
  committed_ = nullptr;
  choice();
}

void SwitcherController::returnMemoryLater() {
  returnMemoryTimer_ = services_.loop->after(kReturnMemoryAfter, [] { platform::returnFreedMemory(); });
}

std::shared_ptr<SwitcherController::RankedList> SwitcherController::freeRankedList() {
  // The list ranked last among those free: its places are the likeliest to be right still.
  std::shared_ptr<RankedList>* best = nullptr;
  for (auto& ranked : ranked_) {
    if (!ranked) ranked = std::make_shared<RankedList>();
    if (ranked.use_count() == 1 && (!best || ranked->rankedAt > (*best)->rankedAt)) best = &ranked;
  }
  // Every list still held (an activation still under way): one for this chord alone.
  return best ? *best : std::make_shared<RankedList>();
}

std::vector<SwitchableItem>& SwitcherController::ownSession() {
  if (session_.use_count() > 1) session_ = std::make_shared<std::vector<SwitchableItem>>(*session_);
  return *session_;
}

void SwitcherController::closeChord() {
  hudRevealTimer_.invalidate();
  hudPrepareTimer_.invalidate();
  stopStuckChordWatchdog();
  if (session_) {
    session_.reset();
    returnMemoryLater();
  }
  services_.appMonitor->chordEnded();
  if ((hudShown_ && !hudPending_) || std::exchange(hudPrepared_, false)) hud_->hide();
  hudShown_ = false;
  hudPending_ = false;
}

void SwitcherController::cancel() {
  closeChord();
}

void SwitcherController::watchForRelease() {
  if (!session_ || releasePoll_.isValid()) return;
  releasePoll_ = services_.loop->every(
      kReleasePollInterval,
      [this] {
        if (session_ && !triggerHeld()) {
          services_.log->log("chord committed by the release watch");
          commit();
        }
      },
      platform::TimerMode::Common);
}

void SwitcherController::handleMouseDown(Point location) {
  if (!session_) return;
  if (hudShown_ && hud_->isVisible() && hud_->panelContains(location)) return;  // the HUD handles it
  services_.log->log("chord dismissed by a click outside the switcher");
  cancel();
}

void SwitcherController::startStuckChordWatchdog() {
  chordModifierUpTicks_ = 0;
  stuckChordTimer_ = services_.loop->every(kStuckChordInterval, [this] {
    if (!session_) return;
    if (triggerHeld()) {
      chordModifierUpTicks_ = 0;
      return;
    }
    if (++chordModifierUpTicks_ >= kStuckChordTicks) {
      services_.log->health(
          "chord watchdog: trigger modifier has been up for two ticks with the chord still open; ending it");
      cancel();
    }
  });
}

void SwitcherController::stopStuckChordWatchdog() {
  stuckChordTimer_.invalidate();
  chordModifierUpTicks_ = 0;
  releasePoll_.invalidate();
}

void SwitcherController::closeItem(std::size_t position) {
  if (!session_ || position >= session_->size()) return;
  const SwitchableItem item = (*session_)[position];
  services_.log->log("\u00D7 clicked: " + item.id +
                     " tabID=" + (item.tabID ? std::to_string(*item.tabID) : "nil") +
                     " index=" + (item.tabIndex ? std::to_string(*item.tabIndex) : "nil"));
  if (item.kind == ItemKind::tab && item.url == MRUManager::kAuxPlaceholderURL) return;
  auto& own = ownSession();
  own.erase(own.begin() + static_cast<std::ptrdiff_t>(position));
  sessionAsPrepared_ = false;
  // The entry leaves this chord at once, but the inventory (and its picture) only once the close
  // took: a window that stays open (a document asking whether to save, no close button) is
  // listed again from the next chord on.
  services_.loop->post([this, watch = alive_.watch(), item] {
    if (watch.expired()) return;
    services_.closer->close(item, [mru = services_.mru, id = item.id](bool gone) {
      if (gone) mru->removeItem(id);  // drops its picture too
    });
  });
  if (session_->empty()) {
    cancel();
    return;
  }
  if (position < index_) {
    --index_;
  } else if (index_ >= session_->size()) {
    index_ = session_->size() - 1;
  }
  if (hudShown_ && !hudPending_) hud_->update(session_, static_cast<int>(index_));
}

void SwitcherController::moveTab(std::size_t from, std::size_t onto) {
  if (!session_ || from >= session_->size() || onto >= session_->size() || !services_.tabMover) return;
  const SwitchableItem source = (*session_)[from];
  const SwitchableItem target = (*session_)[onto];
  services_.tabMover->move(source, target, [this, watch = alive_.watch(), source, target] {
    if (watch.expired() || !session_) return;
    for (std::size_t i = 0; i < session_->size(); ++i) {
      if ((*session_)[i].id != source.id) continue;
      SwitchableItem& moved = ownSession()[i];
      moved.windowID = target.windowID;
      moved.tabIndex = target.tabIndex;
      sessionAsPrepared_ = false;
      if (hudShown_ && !hudPending_) hud_->model().flashMoved(static_cast<int>(i));
      return;
    }
  });
}

void SwitcherController::verifySession(const std::vector<SwitchableItem>& list) {
  std::array<bool, browsers::kCount> listed{};
  for (const auto& e : list)
    if (e.kind == ItemKind::tab && e.browser) listed[static_cast<std::size_t>(*e.browser)] = true;
  // The checks start in the loop's next turn: they are no part of the answer to the key press.
  // Nor is freeing what the chord's start read, which goes then too.
  services_.loop->post([this, watch = alive_.watch(), listed, generation = generation_] {
    if (watch.expired()) return;
    lastSnapshot_.reset();
    verifyBrowsers(listed, generation);
  });
}

void SwitcherController::verifyBrowsers(const std::array<bool, browsers::kCount>& listed,
                                        std::uint64_t generation) {
  for (std::size_t b = 0; b < listed.size(); ++b) {
    if (!listed[b]) continue;
    const auto browser = static_cast<Browser>(b);
    if (browsers::isEditor(browser)) continue;
    if (!services_.runningApps->first(std::string(browsers::bundleID(browser)))) continue;
    auto cached = services_.permissions->automationCacheEntry(browser);
    if (!cached || services_.loop->uptime() - cached->at > PermissionsService::kAutomationStaleAfter)
      services_.permissions->refreshAutomationStatus(browser);  // joins a check already in flight
    if (!cached || cached->status != platform::Privacy::kAutomationGranted) continue;
    services_.appleScripts->liveTabKeysAsync(browser, [this, watch = alive_.watch(), browser, generation](
                                                          std::optional<AppleScriptOutput::Lines> keys) {
      if (watch.expired() || !keys || generation != generation_) return;
      auto removed = services_.mru->reconcileKeys(browser, keys->views(), MRUManager::kStrikeLimit);
      pruneSession(browser, removed, keys->size());
    });
  }
}

void SwitcherController::pruneSession(Browser browser, const std::set<std::string>& removed,
                                      std::size_t liveKeys) {
  if (!session_ || removed.empty()) return;
  std::optional<std::string> selectedID;
  if (index_ < session_->size()) selectedID = (*session_)[index_].id;
  const std::size_t before = session_->size();
  auto pruned = [&](const SwitchableItem& e) {
    return e.kind == ItemKind::tab && e.browser == browser && removed.contains(e.id);
  };
  if (std::none_of(session_->begin(), session_->end(), pruned)) return;
  std::erase_if(ownSession(), pruned);
  const std::size_t dropped = before - session_->size();
  sessionAsPrepared_ = false;
  services_.log->log("pruneSession " + std::string(browsers::rawValue(browser)) +
                     " liveKeys=" + std::to_string(liveKeys) + " dropped " + std::to_string(dropped) +
                     " of " + std::to_string(before));
  if (session_->empty()) {
    cancel();
    return;
  }
  auto kept = std::find_if(session_->begin(), session_->end(),
                           [&](const SwitchableItem& e) { return selectedID && e.id == *selectedID; });
  index_ = kept != session_->end() ? static_cast<std::size_t>(kept - session_->begin())
                                   : std::min(index_, session_->size() - 1);
  if (hudShown_ && !hudPending_) hud_->update(session_, static_cast<int>(index_));
}

void SwitcherController::logSnapshot(const std::vector<SwitchableItem>& list) const {
  if (!services_.defaults->boolean("debugLogging")) return;
  const double now = services_.loop->now();
  std::string text = "chord snapshot (" + std::to_string(list.size()) + "):";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SwitchableItem& e = list[i];
    char age[32];
    std::snprintf(age, sizeof age, "%.1f", now - e.lastActivatedAt);
    text += "\n  [" + std::to_string(i) + "] " + (e.seeded ? "S" : "U") + " age=" + age + "s " +
            (e.kind == ItemKind::app ? "app" : "tab") + " " + e.bundleID +
            " win=" + (e.windowNumber ? "#" + std::to_string(*e.windowNumber) : "-") + " '" +
            utf8::prefix(e.title, 28) + "'";
  }
  services_.log->log(text);
}

}  // namespace velvix
