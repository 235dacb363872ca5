/*
 * Drives simulated hardware input through the desktop's pipeline. send first updates the held
 * keys, modifier flags and mouse button, and notes the input with the desktop. Unless events are
 * set to be lost or the session is not in front, it then hands the event to dispatch. dispatch
 * marks a delivery in progress, so events posted or sent while one is on its way queue in
 * postedWhileDispatching_ and are delivered after it, in order. deliver runs the taps, then the
 * system switcher, the registered hot keys and the front application. Tap records are shared with
 * other threads under tapsMutex_, held keys under heldKeysMutex_.
 */
#include "Platform/Simulated/SimInput.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimExtensionsPage.hpp"
#include "Platform/Simulated/SimLineEditor.hpp"
#include "Platform/Simulated/SimPasteboard.hpp"
#include "Platform/Simulated/SimSecureInputState.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"

namespace velvix::sim {

// Event flags, spelled out: inside SimInput the bare names are the hot-key modifier bits it
// inherits from HotKeys, which have other values.
namespace EventFlag = platform::EventFlag;
using platform::EventType;
using platform::InputEvent;
using platform::InputEventType;

void SimInput::keyDown(std::int64_t keyCode, std::uint64_t flags, bool autorepeat) {
  send({.type = EventType::keyDown, .keyCode = keyCode, .flags = flags, .autorepeat = autorepeat});
}

// Unlike keyDown, keyUp returns where the event ended, so a caller can see whether a tap dropped
// the release.
SimInput::Reached SimInput::keyUp(std::int64_t keyCode, std::uint64_t flags) {
  return send({.type = EventType::keyUp, .keyCode = keyCode, .flags = flags});
}

// Both halves carry the same flags and no autorepeat. Only the key-down can match a hot key or
// reach the line editor.
void SimInput::press(std::int64_t keyCode, std::uint64_t flags) {
  keyDown(keyCode, flags);
  keyUp(keyCode, flags);
}

// heldFlags_ keeps only the kModifiers bits of these flags.
void SimInput::setModifiers(std::uint64_t flags) {
  send({.type = EventType::flagsChanged, .flags = flags});
}

void SimInput::click(Point location, std::uint64_t flags) {
  // The pointer moves before the events are sent, so the desktop already has it at location when
  // the taps and clickAt see the mouse-down.
  desktop_.movePointer(location);
  send({.type = EventType::leftMouseDown, .flags = flags, .location = location});
  send({.type = EventType::leftMouseUp, .flags = flags, .location = location});
}

bool SimInput::isKeyHeld(std::int64_t keyCode) const {
  // Held keys are read from other threads, so every read and change takes this lock.
  std::lock_guard lock(heldKeysMutex_);
  return heldKeys_.contains(keyCode);
}

void SimInput::setKeyHeld(std::int64_t keyCode, bool held) {
  std::lock_guard lock(heldKeysMutex_);
  if (held) {
    heldKeys_.insert(keyCode);
  } else {
    heldKeys_.erase(keyCode);
  }
}

// Held state is updated before the session check, so a key pressed while asleep or locked still
// counts as held. Releases and up events are not noted with the desktop.
SimInput::Reached SimInput::send(InputEvent event) {
  switch (event.type) {
    case EventType::keyDown:
      setKeyHeld(event.keyCode, true);
      desktop_.noteInput(InputEventType::keyDown);
      break;
    case EventType::keyUp:
      setKeyHeld(event.keyCode, false);
      break;
    case EventType::flagsChanged:
      // Non-modifier bits such as device flags are dropped, so heldFlags reports only modifiers.
      heldFlags_ = event.flags & platform::EventFlag::kModifiers;
      desktop_.noteInput(InputEventType::flagsChanged);
      break;
    case EventType::leftMouseDown:
      mouseButtonDown_ = true;
      desktop_.noteInput(InputEventType::leftMouseDown);
      break;
    case EventType::leftMouseUp:
      mouseButtonDown_ = false;
      break;
    case EventType::rightMouseDown:
      desktop_.noteInput(InputEventType::rightMouseDown);
      break;
    default:
      break;
  }
  // Asleep or locked, the input goes to the lock screen (or wakes nothing), never to the session.
  if (loseEventsBeforeTaps || !desktop_.sessionInFront()) return Reached::nothing;
  // Nested sends during a delivery are queued by dispatch and return Reached::nothing.
  return dispatch(event);
}

// An event posted while another is on its way (from a tap's callback) joins the queue behind it,
// as the real system's does: it passes the taps only after the callback has returned and the
// event in hand has been delivered.
void SimInput::post(const InputEvent& event) {
  // Unlike send, a posted event changes no held state and skips the session check: it goes
  // straight to the taps.
  if (dispatching_) {
    postedWhileDispatching_.push_back(event);
    return;
  }
  dispatch(event);
}

// Runs the taps in order; false when one dropped the event.
bool SimInput::runTaps(InputEvent& event) {
  // Secure input hides key events from every tap, but a timed-out tap still gets its notice, since
  // that step comes first.
  const bool hiddenBySecureInput =
      desktop_.secureInput.enabled && (event.type == EventType::keyDown || event.type == EventType::keyUp);
  const std::vector<TapID> order = tapOrder_;  // a callback may create or remove taps
  for (TapID id : order) {
    auto it = taps_.find(id);
    // Entries erased by invalidate since the copy was taken are skipped.
    if (it == taps_.end() || !it->second.valid) continue;
    Tap& tap = it->second;
    if (tap.timedOut) {
      {
        std::lock_guard lock(tapsMutex_);
        tap.timedOut = false;
      }
      InputEvent notice{.type = EventType::tapDisabledByTimeout};
      // The callback is copied before the call so that a callback invalidating its own tap does
      // not destroy the function that is running.
      auto callback = tap.callback;
      callback(notice);
      // The callback may have invalidated the tap, so the iterator is looked up again.
      it = taps_.find(id);
      if (it == taps_.end()) continue;
    }
    Tap& current = it->second;
    // After its notice a tap stays disabled unless its callback called setEnabled(true), so it
    // misses this event.
    if (!current.enabled || hiddenBySecureInput) continue;
    if (!(current.mask & InputEvent::maskBit(event.type))) continue;
    // Latency is measured on the loop's uptime. For example, a callback taking 1.5 s exceeds
    // kTapTimeout of 1.0 and is switched off, but its pass or drop answer for this event still
    // counts.
    const double started = desktop_.loop().uptime();
    auto callback = current.callback;
    const bool pass = callback(event);
    const double took = desktop_.loop().uptime() - started;
    if (auto after = taps_.find(id); after != taps_.end()) {
      std::lock_guard lock(tapsMutex_);
      after->second.maxLatency = std::max(after->second.maxLatency, took);
      // A tap that answers too late is switched off by the system, which says so later.
      if (took > kTapTimeout) {
        after->second.enabled = false;
        after->second.timedOut = true;
      }
    }
    // A drop stops the later taps. Rewrites made by earlier taps stay in the event, since it is
    // passed by reference.
    if (!pass) return false;
  }
  return true;
}

// Only these four bits are translated, so a hot key matches only on exactly this set of Command,
// Shift, Option and Control.
std::uint32_t SimInput::hotKeyModifiers(std::uint64_t flags) {
  std::uint32_t m = 0;
  if (flags & EventFlag::kCommand) m |= HotKeys::kCommand;
  if (flags & EventFlag::kShift) m |= HotKeys::kShift;
  if (flags & EventFlag::kOption) m |= HotKeys::kOption;
  if (flags & EventFlag::kControl) m |= HotKeys::kControl;
  return m;
}

// Only the first event's result is returned. Events queued during its delivery are delivered in
// order and their results are discarded.
SimInput::Reached SimInput::dispatch(InputEvent event) {
  if (dispatching_) {
    postedWhileDispatching_.push_back(event);
    return Reached::nothing;
  }
  dispatching_ = true;
  const Reached reached = deliver(std::move(event));
  while (!postedWhileDispatching_.empty()) {
    InputEvent next = std::move(postedWhileDispatching_.front());
    postedWhileDispatching_.pop_front();
    deliver(std::move(next));
  }
  dispatching_ = false;
  return reached;
}

SimInput::Reached SimInput::deliver(InputEvent event) {
  // Everything below sees the event as the taps left it, rewritten key code and flags included.
  if (!runTaps(event)) return Reached::droppedByTap;
  if (event.type == EventType::keyDown && event.keyCode == platform::KeyCode::kTab) {
    // The system's own switcher takes Command-Tab and Command-Shift-Tab while they are enabled.
    const std::uint64_t mods = event.flags & platform::EventFlag::kModifiers;
    auto& symbolic = desktop_.symbolicHotKeys();
    if ((mods == EventFlag::kCommand && symbolic.isEnabled(1)) ||
        (mods == (EventFlag::kCommand | EventFlag::kShift) && symbolic.isEnabled(2))) {
      ++systemSwitcherShown;
      return Reached::system;
    }
  }
  // Autorepeat key-downs never match, so holding a hot key fires it once. The first match in ref
  // order (earliest registered) wins.
  if (event.type == EventType::keyDown && !event.autorepeat) {
    const std::uint32_t mods = hotKeyModifiers(event.flags);
    for (const auto& [ref, hotKey] : hotKeys_) {
      if (hotKey.keyCode != static_cast<std::uint32_t>(event.keyCode) || hotKey.modifiers != mods) continue;
      if (handler_) {
        // The handler is posted to the loop rather than called here, so it runs after the delivery
        // ends. The key is taken even when no handler is installed.
        auto handler = *handler_;
        desktop_.loop().post(
            [handler, signature = hotKey.signature, id = hotKey.id] { handler(signature, id); });
      }
      return Reached::system;
    }
  }
  reachedFrontApplication.push_back(event);
  // Only the newest kReachedKept events are kept. The 4097th push drops the oldest.
  if (reachedFrontApplication.size() > kReachedKept) reachedFrontApplication.pop_front();
  if (event.type == EventType::keyDown) typeIntoFrontWindow(event);
  // Every application of the desktop has Close in its menus: Command-W closes its key window (or
  // that window's tab). This program answers its own key equivalents itself.
  if (event.type == EventType::keyDown && !event.autorepeat && event.keyCode == platform::KeyCode::kW &&
      (event.flags & EventFlag::kModifiers) == EventFlag::kCommand)
    if (const auto front = desktop_.frontmostPid(); front && *front != desktop_.selfPid())
      desktop_.performClose(*front);
  // The extensions page is only fed when it already exists; it is not created here.
  if (auto* page = desktop_.extensionsPageIfMade(); page && desktop_.frontmostPid())
    page->deliver(*desktop_.frontmostPid(), event);
  if (event.type == EventType::leftMouseDown) desktop_.clickAt(event.location);
  // Mouse-downs, drags and mouse-ups all go to text selection, after clickAt has acted on the
  // down.
  if (event.type == EventType::leftMouseDown || event.type == EventType::leftMouseDragged ||
      event.type == EventType::leftMouseUp)
    desktop_.selectText(event);
  return Reached::frontApplication;
}

// A terminal's shell edits its line with the keys that reach the terminal's front window.
void SimInput::typeIntoFrontWindow(const InputEvent& event) {
  // Only the first window of the frontmost application that is on layer 0 and on screen is
  // considered. If that window has no text area, the key goes nowhere.
  const auto front = desktop_.frontmostPid();
  if (!front) return;
  for (auto number : desktop_.windowsOf(*front)) {
    const SimWindow* w = std::as_const(desktop_).window(number);
    if (!w || w->layer != 0 || !desktop_.isOnScreen(*w)) continue;
    // Only a window with a shell is taken for change: any other looks the same after the key.
    if (w->textArea)
      SimLineEditor::handle(*desktop_.window(number)->textArea, event, desktop_.pasteboard(),
                            desktop_.shellHandoffFile, shell_.bindings(desktop_.shellHome));
    return;
  }
}

std::optional<platform::EventTaps::TapID> SimInput::createTap(std::uint64_t eventMask, Callback callback) {
  // Without accessibility trust no tap is created and nullopt is returned.
  if (!desktop_.accessibilityTrusted) return std::nullopt;
  std::lock_guard lock(tapsMutex_);
  const TapID id = nextTap_++;
  taps_[id] = Tap{eventMask, std::move(callback)};
  // New taps go to the head of the order, so the latest created runs first. Ids start at 1 and are
  // never reused.
  tapOrder_.insert(tapOrder_.begin(), id);
  return id;
}

void SimInput::setEnabled(TapID tap, bool enabled) {
  std::lock_guard lock(tapsMutex_);
  if (auto it = taps_.find(tap); it != taps_.end() && it->second.valid) {
    it->second.enabled = enabled;
    // Re-enabling clears timedOut, so a pending time-out notice is never sent.
    if (enabled) it->second.timedOut = false;
  }
}

bool SimInput::isEnabled(TapID tap) const {
  auto it = taps_.find(tap);
  return it != taps_.end() && it->second.valid && it->second.enabled;
}

bool SimInput::isValid(TapID tap) const {
  auto it = taps_.find(tap);
  // Even a live tap reports invalid while accessibility trust is off.
  return it != taps_.end() && it->second.valid && desktop_.accessibilityTrusted;
}

// Marks the tap as runTaps does for a late answer. The notice goes out the next time an event
// passes the taps.
void SimInput::disableByTimeout(TapID tap) {
  std::lock_guard lock(tapsMutex_);
  if (auto it = taps_.find(tap); it != taps_.end()) {
    it->second.enabled = false;
    it->second.timedOut = true;
  }
}

// The result is in id order, not in run order.
std::vector<SimInput::TapID> SimInput::enabledTaps() const {
  std::lock_guard lock(tapsMutex_);
  std::vector<TapID> result;
  for (const auto& [id, tap] : taps_)
    if (tap.enabled && tap.valid) result.push_back(id);
  return result;
}

void SimInput::invalidate(TapID tap) {
  std::lock_guard lock(tapsMutex_);
  // runTaps holds its own copy of the order, so a tap removed mid-run is skipped by the lookup
  // there.
  taps_.erase(tap);
  std::erase(tapOrder_, tap);
}

std::vector<platform::EventTaps::TapInfo> SimInput::tapList() const {
  // Other processes' taps come first, then this program's in run order. Latency is converted from
  // seconds to microseconds: 0.25 s becomes 250000.
  std::vector<TapInfo> list = foreignTaps;
  std::lock_guard lock(tapsMutex_);
  for (TapID id : tapOrder_) {
    const Tap& tap = taps_.at(id);
    list.push_back({desktop_.selfPid(), tap.enabled, false, true, tap.mask, tap.maxLatency * 1e6});
  }
  return list;
}

int SimInput::installHandler(Handler handler) {
  // An injected non-zero status is returned and the current handler is kept.
  if (handlerInstallStatus != 0) return handlerInstallStatus;
  handler_ = std::move(handler);
  return 0;
}

int SimInput::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                             std::uint32_t id, std::uint64_t& ref) {
  if (hotKeyRegistrationStatus != 0) return hotKeyRegistrationStatus;
  // Refs start at 1. Registering the same key and modifiers twice keeps both, and deliver fires
  // the earlier ref.
  ref = nextHotKeyRef_++;
  hotKeys_[ref] = HotKey{keyCode, modifiers, signature, id};
  return 0;
}

void SimInput::unregisterHotKey(std::uint64_t ref) {
  // An unknown ref is ignored.
  hotKeys_.erase(ref);
}

std::optional<std::vector<std::optional<std::string>>> SimInput::keyboards() const {
  if (registryFails) return std::nullopt;
  std::vector<std::optional<std::string>> names;
  for (const auto& k : attachedKeyboards)
    names.push_back(k.empty() ? std::nullopt : std::optional<std::string>(k));
  return names;
}

}  // namespace velvix::sim
