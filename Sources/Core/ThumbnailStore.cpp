/*
 * Takes, keeps and evicts small screenshots of windows for the switcher, keyed by the switcher's
 * own item ids ("app:", "win:", "tab:"). Captures start from seedVisibleWindows,
 * captureOneMissingWindow or captureFrontWindow. They pass through captureWhenSettled, which waits
 * for the window to stop changing, and then captureWindow, which throttles, skips duplicates and
 * checks exclusions; its capture step asks the screen-capture service for the window and its
 * picture asynchronously. store files a landed picture under every key, announces it with
 * kDidCaptureNotification and evicts over the count and byte limits in the switcher's recency
 * order. Each change to images_ bumps changes_, which invalidates the window-number cache behind
 * mayHoldWindow, and every asynchronous callback first checks a watch from alive_ so nothing runs
 * on a destroyed store.
 */
#include "Core/ThumbnailStore.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "Core/ChordSnapshot.hpp"
#include "Core/MRUManager.hpp"
#include "Core/Preferences.hpp"
#include "Core/WindowList.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Privacy.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/Screens.hpp"
#include "Platform/SecureInput.hpp"
#include "Platform/WindowServer.hpp"
#include "Support/Browser.hpp"
#include "Support/DebugLog.hpp"
#include "Support/OnMainLoop.hpp"

namespace velvix {

using platform::Pid;

ThumbnailStore::ThumbnailStore(const Collaborators& c)
    : workspace_(c.workspace),
      windowList_(c.windowList),
      screenCapture_(c.screenCapture),
      screens_(c.screens),
      privacy_(c.privacy),
      secureInput_(c.secureInput),
      preferences_(c.preferences),
      mru_(c.mru),
      notifications_(c.notifications),
      loop_(c.loop),
      log_(c.log) {
  // Every preferences change re-runs purgeExcluded on the loop, so pictures of an application the
  // user has just excluded go at once rather than at eviction.
  preferencesObservation_ = notifications_.observe(Preferences::kChangedNotification, loop_,
                                                   [this](const auto&) { purgeExcluded(); });
}

// The loop's uptime, not wall time, is the clock for takenAt, attempts_ and heldUntil_;
// SwitchableItem::lastActivatedAt is wall time and must not be compared with these.
double ThumbnailStore::now() const {
  return loop_.uptime();
}

// Checked at each entry point and again inside deferred retries, so turning thumbnails off or
// losing the screen-recording permission stops captures already scheduled.
bool ThumbnailStore::isAvailable() const {
  return preferences_.showThumbnails.get() && privacy_.screenCapturePreflight();
}

// Callers dereference bundleIdentifier freely because an application without one is reported as
// none.
std::optional<platform::RunningApplication> ThumbnailStore::applicationOf(Pid pid) const {
  auto app = workspace_.application(pid);
  if (!app || !app->bundleIdentifier) return std::nullopt;
  return app;
}

// Secure input forbids every capture; a pid with no known application is not forbidden, since only
// an excluded bundle id can forbid it.
bool ThumbnailStore::captureForbidden(Pid pid) const {
  if (secureInput_.isEnabled()) return true;
  auto app = applicationOf(pid);
  if (!app) return false;
  const auto& excluded = preferences_.excludedBundleIDs.get();
  return std::find(excluded.begin(), excluded.end(), *app->bundleIdentifier) != excluded.end();
}

bool ThumbnailStore::isHeld(std::int64_t number) {
  auto it = heldUntil_.find(number);
  if (it == heldUntil_.end()) return false;
  if (it->second > now()) return true;
  heldUntil_.erase(it);
  return false;
}

// Reads bounds from the chord's snapshot when one is given, otherwise from the live window list.
// Any missing or non-numeric coordinate yields nothing; onScreen is false unless stored as true,
// and an absent alpha counts as opaque (1.0).
std::optional<ThumbnailStore::WindowState> ThumbnailStore::windowState(std::int64_t number,
                                                                       const ChordSnapshot* chord) const {
  const auto shared = chord ? chord->rowOf(number) : windowList_.rowOf(number);
  if (!shared) return std::nullopt;
  const platform::WindowRow& row = *shared;
  auto b = row.find(platform::WindowKey::kBounds);
  if (b == row.end() || !b->is_object()) return std::nullopt;
  WindowState state;
  double* fields[] = {&state.bounds.x, &state.bounds.y, &state.bounds.width, &state.bounds.height};
  const char* names[] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    auto f = b->find(names[i]);
    if (f == b->end() || !f->is_number()) return std::nullopt;
    *fields[i] = f->get<double>();
  }
  auto onScreen = row.find(platform::WindowKey::kIsOnscreen);
  state.onScreen = onScreen != row.end() && onScreen->is_boolean() && onScreen->get<bool>();
  auto alpha = row.find(platform::WindowKey::kAlpha);
  state.alpha = alpha != row.end() && alpha->is_number() ? alpha->get<double>() : 1.0;
  return state;
}

void ThumbnailStore::seedVisibleWindows() {
  if (!isAvailable()) return;
  const std::string self = workspace_.ownBundleIdentifier();
  std::set<std::string> browsersSeen;
  // Front to back, as many windows as the store keeps pictures of, in count and in bytes: on a
  // desktop of hundreds of windows the pictures of the rest would be taken only to be thrown away,
  // all in flight at once, and each would push out a picture of a window nearer the front.
  std::size_t seeded = 0;
  std::size_t bytes = 0;
  const auto windows = windowList_.sharedRealWindows(true);
  for (const auto& w : *windows) {
    if (seeded == kCapacity) break;
    auto app = applicationOf(w.pid);
    if (!app) continue;
    const std::string& bundle = *app->bundleIdentifier;
    if (app->activationPolicy != platform::ActivationPolicy::Regular && bundle != self) continue;
    std::vector<std::string> keys;
    if (auto browser = browsers::fromBundleID(bundle)) {
      // Browsers are keyed by tab and application id, not by window, so only the first window per
      // browser is kept.
      if (!browsersSeen.insert(bundle).second) continue;  // only the browser's front window
      keys = {SwitchableItem::appID(bundle)};
      // The recent tab's id goes first, making it the primary key that captureWindow dedupes and
      // throttles on.
      if (auto tab = mru_->mostRecentTabItemID(*browser)) keys.insert(keys.begin(), *tab);
    } else {
      keys = {SwitchableItem::windowItemID(bundle, w.windowNumber)};
    }
    // The estimate is added before the check, so the window that would overrun kByteBudget is not
    // captured and seeding stops there.
    bytes += stillBytes(w.bounds);
    if (bytes > kByteBudget) break;
    captureWindow(w.windowNumber, w.pid, std::move(keys), false);
    ++seeded;
  }
}

// Mirrors capture's scaling at 4 bytes per RGBA pixel, before any trimming. With a 480-pixel width
// limit, a 1920×1080 window scales by 0.25 to 480×270, giving 518,400 bytes.
std::size_t ThumbnailStore::stillBytes(const Rect& bounds) {
  const double scale = bounds.width > 1 ? std::min(kMaxPixelWidth / bounds.width, 1.0) : 1.0;
  const auto width = static_cast<std::size_t>(std::max(1, static_cast<int>(scale * bounds.width)));
  const auto height = static_cast<std::size_t>(std::max(1, static_cast<int>(scale * bounds.height)));
  return width * height * 4;
}

// Starts at most one settled capture per call: the first regular, non-browser window with no
// picture whose last attempt is at least kMissingWindowRetry old.
void ThumbnailStore::captureOneMissingWindow() {
  if (!isAvailable()) return;
  const auto windows = windowList_.sharedRealWindows(false);
  for (const auto& w : *windows) {
    auto app = applicationOf(w.pid);
    if (!app || app->activationPolicy != platform::ActivationPolicy::Regular) continue;
    if (browsers::fromBundleID(*app->bundleIdentifier)) continue;
    const std::string key = SwitchableItem::windowItemID(*app->bundleIdentifier, w.windowNumber);
    if (images_.contains(key)) continue;
    auto attempt = attempts_.find(key);
    // attempts_ is shared with captureWindow's throttle, which stamps it when a capture actually
    // starts.
    if (attempt != attempts_.end() && now() - attempt->second < kMissingWindowRetry) continue;
    captureWhenSettled(w.windowNumber, w.pid, {key}, kSettleDelay, 0);
    return;
  }
}

// The front window's own "win:" id is appended after the caller's keys, so the caller's first key
// stays primary. The settled path reads live window state and does not use the chord.
void ThumbnailStore::captureFrontWindow(Pid pid, std::vector<std::string> keys, bool settled,
                                        const ChordSnapshot* chord) {
  auto front = chord ? windowList_.frontWindow(pid, *chord) : windowList_.frontWindow(pid);
  if (!front) return;
  if (auto app = applicationOf(pid)) {
    const std::string own = SwitchableItem::windowItemID(*app->bundleIdentifier, front->windowNumber);
    if (std::find(keys.begin(), keys.end(), own) == keys.end()) keys.push_back(own);
  }
  if (settled) {
    captureWhenSettled(front->windowNumber, pid, std::move(keys), kSettleDelay, 0);
  } else {
    captureWindow(front->windowNumber, pid, std::move(keys), false, {}, chord);
  }
}

// A window is captured only once two samples 0.2 s apart agree and it is fully opaque: a window
// that is still moving, resizing or fading in would give a smeared or half-transparent picture.
void ThumbnailStore::captureWhenSettled(std::int64_t number, Pid pid, std::vector<std::string> keys,
                                        double after, int attempt) {
  // Each retry raises attempt, so after kSettleTries the window is given up on.
  if (!isAvailable() || attempt >= kSettleTries) return;
  auto watch = alive_.watch();
  loop_.postAfter(after, [this, watch, number, pid, keys, attempt] {
    if (watch.expired()) return;
    auto retry = [this, number, pid, keys, attempt] {
      captureWhenSettled(number, pid, keys, kSettleRetry, attempt + 1);
    };
    // A held window uses up an attempt and is sampled again after kSettleRetry.
    if (isHeld(number)) {
      retry();
      return;
    }
    auto first = windowState(number);
    loop_.postAfter(kSettleSample, [this, watch, number, pid, keys, first, retry] {
      if (watch.expired()) return;
      auto second = windowState(number);
      // Absent then present means the window has just appeared and is tried again; present then
      // absent means it has gone, so nothing more is scheduled.
      if (!first) {
        if (second) retry();
        return;
      }
      if (!second) return;
      // force skips the freshness and interval throttles, because a settled window was just
      // verified; in-flight, hold and exclusion checks still apply.
      if (*first == *second && first->alpha >= kMinAlpha) {
        captureWindow(number, pid, keys, true);
        return;
      }
      retry();
    });
  });
}

// Every early return goes through finish so completion runs exactly once. The first key is
// primary: in-flight marking, attempt stamps, failure counts and freshness are all tracked under
// it alone.
void ThumbnailStore::captureWindow(std::int64_t number, Pid pid, std::vector<std::string> keys, bool force,
                                   std::function<void()> completion, const ChordSnapshot* chord) {
  auto finish = [&completion] {
    if (completion) completion();
  };
  if (!isAvailable() || keys.empty()) return finish();
  const std::string primary = keys.front();
  if (inFlight_.contains(primary) || isHeld(number) || captureForbidden(pid)) return finish();
  const double t = now();
  if (!force) {
    if (auto it = images_.find(primary); it != images_.end() && t - it->second.takenAt < kFreshFor)
      return finish();
    // After kFailuresBeforeBackOff consecutive failures of the primary key, the wait between
    // attempts grows from kRetryInterval to kRetryAfterFailures; one success erases the count.
    const double interval =
        failures_[primary] >= kFailuresBeforeBackOff ? kRetryAfterFailures : kRetryInterval;
    if (auto it = attempts_.find(primary); it != attempts_.end() && t - it->second < interval)
      return finish();
  }
  // Stamped before capturing, so a failed attempt also waits out the interval.
  attempts_[primary] = t;
  // Pruning drops attempts older than 60 s, then failure counts whose attempt went with them, so a
  // count never outlives its stamp.
  if (attempts_.size() > kAttemptsPruneAbove) {
    std::erase_if(attempts_, [&](const auto& entry) { return entry.second <= t - 60.0; });
    std::erase_if(failures_, [&](const auto& entry) { return !attempts_.contains(entry.first); });
  }
  inFlight_.insert(primary);
  auto watch = alive_.watch();
  capture(number, chord, [this, watch, primary, keys, completion](std::optional<Captured> result) {
    if (watch.expired()) return;
    if (!result) {
      ++failures_[primary];
    } else {
      failures_.erase(primary);
      // Exclusions may have changed while the capture ran: a picture of an application that is
      // excluded now must never be stored.
      // An entry that left the inventory while its picture was taken gets none: it would be an
      // orphan nobody removes.
      std::vector<std::string> wanted;
      // If any key is excluded, nothing is stored, even under the keys that are not.
      for (const auto& key : keys)
        if (!removedWhileCapturing_.contains(key)) wanted.push_back(key);
      if (!wanted.empty() &&
          !std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return isExcludedKey(key); }))
        store(result->image, result->title, wanted);
    }
    // Removals are tracked only while some capture is in flight, so once none is, the set is
    // emptied outright.
    inFlight_.erase(primary);
    for (const auto& key : keys) removedWhileCapturing_.erase(key);
    if (inFlight_.empty()) removedWhileCapturing_.clear();
    if (completion) completion();
  });
}

// Text only for the failure log.
std::string ThumbnailStore::describe(const std::optional<WindowState>& state) {
  if (!state) return "nil";
  std::ostringstream out;
  out << "{bounds=(" << state->bounds.x << ", " << state->bounds.y << ", " << state->bounds.width << ", "
      << state->bounds.height << ") onScreen=" << (state->onScreen ? "true" : "false")
      << " alpha=" << state->alpha << "}";
  return out.str();
}

// The state before the shot may come from the chord's snapshot, while the state after always comes
// from the live window list, so a window that moved since the chord began is rejected.
void ThumbnailStore::capture(std::int64_t number, const ChordSnapshot* chord,
                             std::function<void(std::optional<Captured>)> done) {
  const std::string id = std::to_string(number);
  auto fail = [this, id, done](const std::string& why) {
    log_.log("capture " + id + " failed: " + why);
    done(std::nullopt);
  };
  // A chord's start read the window server once: the state before is told from that read.
  auto before = windowState(number, chord);
  if (!before) return fail("not in window list");
  // Written as a negated >= so that a NaN alpha is rejected as well.
  if (!(before->alpha >= kMinAlpha)) {
    std::ostringstream alpha;
    alpha << before->alpha;
    return fail("alpha=" + alpha.str());
  }
  using Windows = platform::ShareableContent;
  using Image = std::optional<RGBAImage>;
  screenCapture_.shareableContent(onMainLoop<Windows, std::string>(
      loop_, alive_.watch(), [this, number, before, fail, done](Windows windows, std::string error) {
        if (!windows) return fail(error);
        auto it = std::find_if(windows->begin(), windows->end(),
                               [&](const platform::ShareableWindow& w) { return w.windowID == number; });
        if (it == windows->end()) return fail("not in shareable content");
        // At most 480 pixels wide, keeping the window's aspect ratio.
        const double w = it->frame.width, h = it->frame.height;
        // Scaled from the capture service's frame, not the window-list bounds, and never enlarged;
        // widths of 1 or less are left unscaled and each side is at least 1 pixel.
        const double scale = w > 1 ? std::min(kMaxPixelWidth / w, 1.0) : 1.0;
        const int width = std::max(1, static_cast<int>(scale * w));
        const int height = std::max(1, static_cast<int>(scale * h));
        screenCapture_.screenshot(
            number, width, height,
            onMainLoop<Image, std::string>(
                loop_, alive_.watch(),
                [this, number, before, title = it->title, fail, done](Image image, std::string error) {
                  if (!image) return fail(error);
                  // A window that moved, resized or faded while the shot was taken is not stored.
                  auto after = windowState(number);
                  if (!after || !(*after == *before))
                    return fail("state moved " + describe(before) + " -> " + describe(after));
                  // When trimming yields nothing, the untrimmed picture is kept.
                  RGBAImage picture = image->trimmingTransparentEdges().value_or(*image).withScale(1.0);
                  done(Captured{std::move(picture), title});
                }));
      }));
}

void ThumbnailStore::store(const RGBAImage& image, const std::optional<std::string>& title,
                           const std::vector<std::string>& keys) {
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  log_.log("captured " + list + "]");
  const double t = now();
  // The same picture is filed under every key. evictOverLimits and pixelBytes group entries by
  // their bits() pointer, so entries that share pixels count once.
  for (const auto& key : keys) images_[key] = Entry{image, title, t};
  // Bumping changes_ invalidates mayHoldWindow's cache.
  ++changes_;
  notifications_.post(kDidCaptureNotification, {{"ids", keys}});
  evictOverLimits(keys);
}

// Until at most kCapacity ids within kByteBudget remain, pictures go from the back of the
// switcher's order: those of no entry first (the oldest of them first), then those whose entry
// ranks furthest back. A picture kept under several ids stands where its frontmost entry does, and
// goes with all of them. What was stored just now goes last, and only when it alone is too much:
// the budget holds whatever the clock says (many captures may land in the same instant).
void ThumbnailStore::evictOverLimits(const std::vector<std::string>& storedNow) {
  struct Picture {
    std::size_t bytes = 0;
    std::vector<std::string> keys;
    const SwitchableItem* entry = nullptr;  // its frontmost entry in the inventory
    double takenAt = 0;
    bool storedNow = false;
  };
  // Keyed by pixel pointer; an entry with no pixels is keyed by its own address so that it never
  // merges with another.
  std::map<const void*, Picture> pictures;  // by their pixels; an empty one stands alone
  std::size_t bytes = 0;
  for (const auto& [key, stored] : images_) {
    const void* pixels = stored.image.bits();
    auto [it, first] = pictures.try_emplace(pixels ? pixels : &stored);
    Picture& picture = it->second;
    if (first) {
      picture.bytes = stored.image.bytesPerRow() * static_cast<std::size_t>(stored.image.pixelHeight());
      picture.takenAt = stored.takenAt;
      bytes += picture.bytes;
    }
    picture.keys.push_back(key);
  }
  std::size_t count = images_.size();
  if (count <= kCapacity && bytes <= kByteBudget) return;
  std::vector<Picture*> order;
  for (auto& [bits, picture] : pictures) {
    for (const auto& key : picture.keys) {
      picture.storedNow =
          picture.storedNow || std::find(storedNow.begin(), storedNow.end(), key) != storedNow.end();
      // A picture ranks where its most recent inventory entry stands, as judged by recencyBefore.
      const SwitchableItem* entry = mru_->find(key);
      if (entry && (!picture.entry || MRUManager::recencyBefore(*entry, *picture.entry)))
        picture.entry = entry;
    }
    order.push_back(&picture);
  }
  // Furthest back first; pictures that stand alike go in the order of their ids, not of where
  // their pixels happen to lie in memory.
  std::sort(order.begin(), order.end(),
            [](const Picture* a, const Picture* b) { return a->keys.front() < b->keys.front(); });
  // Pictures without an entry come first, oldest takenAt first, then entries from least to most
  // recent. The earlier sort by first key makes ties deterministic.
  std::stable_sort(order.begin(), order.end(), [](const Picture* a, const Picture* b) {
    if (!a->entry || !b->entry) return !a->entry && (b->entry || a->takenAt < b->takenAt);
    return MRUManager::recencyBefore(*b->entry, *a->entry);
  });
  // The first pass spares pictures stored just now; the second evicts them only if the limits
  // still are not met.
  for (bool includeStoredNow : {false, true})
    for (Picture* picture : order) {
      if (count <= kCapacity && bytes <= kByteBudget) return;
      // Cleared keys mark a picture already evicted in the first pass.
      if (picture->storedNow != includeStoredNow || picture->keys.empty()) continue;
      for (const auto& key : picture->keys) images_.erase(key);
      count -= picture->keys.size();
      bytes -= picture->bytes;
      picture->keys.clear();
      ++changes_;
    }
}

std::size_t ThumbnailStore::pixelBytes() const {
  std::set<const std::uint8_t*> counted;
  std::size_t bytes = 0;
  for (const auto& [key, entry] : images_)
    if (counted.insert(entry.image.bits()).second)
      bytes += entry.image.bytesPerRow() * entry.image.pixelHeight();
  return bytes;
}

// Rebuilt only when changes_ has moved. The number after the last colon of each "win:" key is
// parsed, so "win:com.x:42" gives 42, and a key whose tail is not wholly a number is skipped. A
// hit means some window key carries that number, under any bundle.
bool ThumbnailStore::mayHoldWindow(std::int64_t number) const {
  if (windowNumbersAt_ != changes_) {
    windowNumbers_ = IntegerSet(images_.size());
    for (const auto& [key, entry] : images_) {
      if (!key.starts_with("win:")) continue;
      const char* end = key.data() + key.size();
      std::int64_t held = 0;
      const auto [at, error] = std::from_chars(key.data() + key.rfind(':') + 1, end, held);
      if (error == std::errc() && at == end) windowNumbers_.insert(held);
    }
    windowNumbersAt_ = changes_;
  }
  return windowNumbers_.contains(number);
}

void ThumbnailStore::remove(const std::string& id) {
  if (images_.erase(id)) ++changes_;
  // A capture landing later then leaves this id out instead of restoring a picture nobody would
  // remove.
  if (!inFlight_.empty()) removedWhileCapturing_.insert(id);
}

// The source id is always dropped, but the moved picture replaces the target's only when it is
// strictly newer.
void ThumbnailStore::rekey(const std::string& from, const std::string& to) {
  if (from == to) return;
  auto it = images_.find(from);
  if (it == images_.end()) return;
  Entry moved = std::move(it->second);
  images_.erase(it);
  ++changes_;
  auto target = images_.find(to);
  if (target != images_.end() && target->second.takenAt >= moved.takenAt) return;
  images_[to] = std::move(moved);
}

bool ThumbnailStore::isExcludedKey(const std::string& key) const {
  for (const auto& b : preferences_.excludedBundleIDs.get()) {
    // The trailing colon keeps "com.a" from matching windows of "com.ab".
    if (key == "app:" + b || key.rfind("win:" + b + ":", 0) == 0) return true;
    // When the excluded bundle is a browser, all of that browser's tab ids match as well.
    if (auto browser = browsers::fromBundleID(b))
      if (key.rfind("tab:" + std::string(browsers::rawValue(*browser)) + ":", 0) == 0) return true;
  }
  return false;
}

void ThumbnailStore::purgeExcluded() {
  const auto& current = preferences_.excludedBundleIDs.get();
  // Fires on every preferences change, but only acts when the exclusion list differs from the last
  // one seen.
  if (current == knownExclusions_) return;
  knownExclusions_ = current;
  if (std::erase_if(images_, [&](const auto& entry) { return isExcludedKey(entry.first); })) ++changes_;
}

double ThumbnailStore::densestBackingScale() const {
  double densest = 0;
  for (const auto& screen : screens_.screens()) densest = std::max(densest, screen.backingScale);
  // Falls back to 2.0 when no screen reports a scale.
  return densest > 0 ? densest : 2.0;
}

// Gives an unstored, unthrottled picture at full pixel density: an 800×600 window at scale 2 is
// shot at 1600×1200. Exclusions are checked against the owning pid reported by the capture
// service.
void ThumbnailStore::captureAtWindowScale(std::int64_t number,
                                          std::function<void(std::optional<RGBAImage>)> completion) {
  if (!isAvailable()) return completion(std::nullopt);
  using Windows = platform::ShareableContent;
  using Image = std::optional<RGBAImage>;
  screenCapture_.shareableContent(onMainLoop<Windows, std::string>(
      loop_, alive_.watch(), [this, number, completion](Windows windows, std::string) {
        if (!windows) return completion(std::nullopt);
        auto it = std::find_if(windows->begin(), windows->end(),
                               [&](const platform::ShareableWindow& w) { return w.windowID == number; });
        if (it == windows->end()) return completion(std::nullopt);
        if (it->owningPID && captureForbidden(*it->owningPID)) return completion(std::nullopt);
        const double scale = densestBackingScale();
        const int width = std::max(1, static_cast<int>(scale * it->frame.width));
        const int height = std::max(1, static_cast<int>(scale * it->frame.height));
        screenCapture_.screenshot(number, width, height,
                                  onMainLoop<Image, std::string>(
                                      loop_, alive_.watch(), [scale, completion](Image image, std::string) {
                                        completion(image ? Image(image->withScale(scale)) : std::nullopt);
                                      }));
      }));
}

}  // namespace velvix
