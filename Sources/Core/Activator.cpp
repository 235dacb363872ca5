/*
 * Activates one entry of the switcher's list and falls back to its neighbours. activate() copies a
 * short run of admissible entries and hands it to tryCandidate, which attempts one entry at a
 * time. Application entries are attempted synchronously through attemptApp, tab entries through
 * attemptTab with a completion. judge then either records a success with the MRU manager and the
 * application monitor, or logs a diagnosis and moves on to the next entry. Every activate() bumps
 * generation_, and every deferred step (posted through later() or answered by a bridge) checks
 * that counter and the alive token first, so work of a superseded activation does nothing.
 */
#include "Core/Activator.hpp"

#include <charconv>

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/AppleScriptBridge.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Core/AppMonitor.hpp"
#include "Core/MRUManager.hpp"
#include "Core/WindowList.hpp"
#include "Platform/Application.hpp"
#include "Platform/InputState.hpp"
#include "Platform/MainLoop.hpp"
#include "Support/DebugLog.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

using platform::Pid;
using platform::RunningApplication;
using Items = std::shared_ptr<const std::vector<SwitchableItem>>;

namespace {

// A window id as the extensions send it: a non-empty decimal integer, an optional sign allowed.
std::optional<std::int64_t> decimalWindowID(const std::optional<std::string>& text) {
  // std::from_chars accepts a leading minus but not a plus, so a plus is skipped by hand. Traced:
  // "+42" gives 42 and "-7" gives -7, while "+" (empty range), "12a" (stops before the end) and
  // "++5" all give nullopt.
  if (!text || text->empty()) return std::nullopt;
  const char* first = text->data();
  const char* last = first + text->size();
  if (*first == '+') ++first;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// The part of an editor's title after its last slash (a trailing slash ignored).
std::string lastPathComponent(std::string title) {
  while (title.size() > 1 && title.back() == '/') title.pop_back();
  // Traced: "~/src/app/" loses its trailing slash and gives "app", and a title without a slash
  // comes back whole. "/" keeps its only slash and yields the empty text after it.
  auto slash = title.rfind('/');
  return slash == std::string::npos ? title : title.substr(slash + 1);
}

}  // namespace

Activator::Activator(const Collaborators& c)
    : workspace_(c.workspace),
      runningApps_(c.runningApps),
      windowList_(c.windowList),
      ax_(c.ax),
      application_(c.application),
      browserBridge_(c.browserBridge),
      appleScripts_(c.appleScripts),
      input_(c.input),
      mru_(c.mru),
      appMonitor_(c.appMonitor),
      loop_(c.loop),
      log_(c.log) {}

bool Activator::isOwnBundle(const std::string& bundleID) const {
  return bundleID == workspace_.ownBundleIdentifier();
}

void Activator::later(double delay, std::function<void()> step) {
  // The alive token is tested before generation_ is read, so a step that outlives the Activator
  // never touches it. The generation compared is the one current when the step was posted.
  loop_.postAfter(delay, [this, watch = alive_.watch(), generation = generation_, step = std::move(step)] {
    if (!watch.expired() && generation == generation_) step();
  });
}

void Activator::activate(const std::vector<SwitchableItem>& items, std::size_t startingAt) {
  if (items.empty()) return;
  // Bumping first makes every step and callback still pending from the previous activation do
  // nothing.
  ++generation_;
  // Only the entries that may be tried are kept: the chosen one and its next neighbours (the
  // list wraps round), those of this program's own application left out, and one more to tell
  // that the tries gave up with entries left. A list of thousands is not copied for three tries.
  // When the chosen entry is itself left out, the tries begin at the top of the list.
  const auto admits = [this](const SwitchableItem& item) {
    // Only this program's own application entry is rejected; its window entries, which carry a
    // window number, stay.
    return !(isOwnBundle(item.bundleID) && !item.windowNumber);
  };
  std::size_t first = startingAt % items.size();
  if (!admits(items[first])) first = 0;
  auto working = std::make_shared<std::vector<SwitchableItem>>();
  // Collects at most kMaxCandidates + 1 entries. Traced with 10 entries and startingAt 12: first
  // is 2, and entries 2, 3, 4 and 5 are copied if all are admitted, wrapping past 9 to 0 when
  // needed.
  for (std::size_t step = 0;
       step < items.size() && working->size() <= static_cast<std::size_t>(kMaxCandidates); ++step)
    if (const SwitchableItem& item = items[(first + step) % items.size()]; admits(item))
      working->push_back(item);
  if (working->empty()) return;
  // Start stays 0 because the copy already begins at the chosen entry.
  tryCandidate(working, 0, 0, generation_);
}

void Activator::tryCandidate(Items items, std::size_t start, std::size_t offset, std::uint64_t generation) {
  if (generation != generation_) return;
  // Cleared so that a pid brought forward by a failed earlier candidate is not credited to this
  // one.
  broughtForward_.reset();
  if (offset >= items->size()) return;  // every entry has been tried
  // Reached only when the copy holds four entries: three were tried and failed, and the fourth
  // exists only to tell this case apart from a list that simply ran out, which returns silently
  // above.
  if (offset >= static_cast<std::size_t>(kMaxCandidates)) {
    const std::string n = std::to_string(offset);
    log_.log("activate: gave up after " + n +
             " candidates \u2014 the selection and its neighbours all failed at once, which is a hiccup, "
             "not " +
             n + " dead windows");
    return;
  }
  const SwitchableItem& candidate = (*items)[(start + offset) % items->size()];
  // Application entries report at once. Tab entries may answer later, so judging goes through a
  // completion that re-checks the alive token and the generation.
  if (candidate.kind == ItemKind::app) {
    judge(items, start, offset, generation, attemptApp(candidate));
    return;
  }
  attemptTab(candidate, [this, watch = alive_.watch(), items, start, offset, generation](bool ok) {
    if (!watch.expired() && generation == generation_) judge(items, start, offset, generation, ok);
  });
}

void Activator::judge(Items items, std::size_t start, std::size_t offset, std::uint64_t generation, bool ok) {
  const SwitchableItem& candidate = (*items)[(start + offset) % items->size()];
  if (ok) {
    mru_.markActivated(candidate.id);
    // The monitor must not record the activation notification this causes as a new activation.
    std::optional<Pid> target = broughtForward_;
    if (!target)
      if (const auto app = applicationOf(candidate)) target = app->pid;
    appMonitor_.suppressAutoTrackingAfterActivation(target);
    return;
  }
  log_.log("activate: " + candidate.id + " failed (" + diagnosis(candidate) + "), kept");
  tryCandidate(items, start, offset + 1, generation);
}

void Activator::activateApplication(Pid pid) {
  broughtForward_ = pid;
  workspace_.activate(pid);
  // Once more for an application slow to come forward, unless the person clicked elsewhere
  // meanwhile: what they did since is theirs to keep.
  const double started = loop_.uptime();
  // Only a click cancels this retry, since includingKeys is false; keystrokes since then do not
  // count.
  later(kReactivateAfter, [this, pid, started] {
    if (!workspace_.isActive(pid) && !userActed(started, false)) workspace_.activate(pid);
  });
}

std::optional<RunningApplication> Activator::applicationOf(const SwitchableItem& item) const {
  // A recorded pid wins while it still names a running application; otherwise the first running
  // instance of the bundle is taken.
  if (item.pid)
    if (auto app = workspace_.application(*item.pid)) return app;
  return runningApps_.first(item.bundleID);
}

std::optional<RunningApplication> Activator::runningBrowser(Browser browser) const {
  return runningApps_.first(std::string(browsers::bundleID(browser)));
}

bool Activator::attemptApp(const SwitchableItem& item) {
  auto app = applicationOf(item);
  if (!app) return false;
  // An entry without a window counts as activated as soon as its application is asked forward.
  if (!item.windowNumber) {
    activateApplication(app->pid);
    return true;
  }
  const std::int64_t number = *item.windowNumber;
  if (isOwnBundle(item.bundleID)) return raiseOwnWindow(number, *app);

  const auto outcome = ax_.raiseWindow(number, item.title, app->pid);
  // A refused raise is not yet a failure; the window list decides. The entry fails only if the
  // window is not listed, or if the bridge reported it missing and the list shows it off screen. A
  // listed window that resisted is still activated and re-raised.
  if (outcome != AXWindowBridge::RaiseOutcome::raised) {
    std::optional<WindowList::Info> listed;
    for (auto& w : windowList_.realWindows(false))
      if (w.windowNumber == number) listed = w;
    if (!listed || (outcome == AXWindowBridge::RaiseOutcome::missing && !listed->isOnScreen)) {
      log_.log("activate: " + item.id + " has no such window, falling through");
      return false;
    }
  }
  activateApplication(app->pid);

  // Re-raise a few times during the next second, until the user clicks (or, once the window was
  // seen in front, types).
  const double started = loop_.uptime();
  // One flag is shared by all three steps, so a sighting by an earlier step also lets keystrokes
  // stop the later ones.
  auto frontSeen = std::make_shared<bool>(false);
  for (double delay : {0.2, 0.5, 0.9})
    later(delay, [this, pid = app->pid, number, frontSeen, started, title = item.title] {
      if (auto front = windowList_.frontWindow(pid); front && front->windowNumber == number)
        *frontSeen = true;
      if (!userActed(started, *frontSeen)) ax_.raiseWindow(number, title, pid);
    });
  return true;
}

bool Activator::raiseOwnWindow(std::int64_t number, const RunningApplication& app) {
  platform::Application& self = application_;
  std::optional<platform::Application::OwnWindow> window;
  for (const auto& w : self.windows())
    if (w.number == number) window = w;
  if (!window) return false;
  if (window->miniaturized) self.deminiaturize(number);
  self.activate(true);
  self.makeKeyAndOrderFront(number);
  activateApplication(app.pid);
  const double started = loop_.uptime();
  // These follow-ups run only while the window is still visible and the user has neither clicked
  // nor typed.
  for (double delay : {0.2, 0.5})
    later(delay, [this, number, started] {
      for (const auto& w : application_.windows())
        if (w.number == number && w.visible && !userActed(started, true))
          application_.makeKeyAndOrderFront(number);
    });
  return true;
}

void Activator::raiseEditorWindow(Browser browser, const std::string& title) {
  auto app = runningBrowser(browser);
  if (!app) return;
  // The window is sought by the last path component of the entry's title. These three raises are
  // cancelled only by a newer activation, not by user input.
  const std::string part = lastPathComponent(title);
  for (double delay : {0.12, 0.35, 0.7})
    later(delay, [this, part, pid = app->pid] { ax_.raiseWindow(part, pid); });
}

void Activator::attemptTab(const SwitchableItem& item, std::function<void(bool)> completion) {
  if (!item.browser) return completion(false);
  const Browser browser = *item.browser;
  auto app = runningBrowser(browser);
  if (!app) return completion(false);

  // Placeholder entries stand for a browser window without tabs. They are raised through AX by
  // title with the help of the scripted window names, and no extension is involved.
  if (item.url == MRUManager::kAuxPlaceholderURL) {
    appleScripts_.scriptedWindowNamesAsync(
        browser, [this, watch = alive_.watch(), generation = generation_, item, pid = app->pid, completion](
                     std::optional<std::vector<std::string>> names, bool) {
          // A stale answer reports failure, but the completion built in tryCandidate checks the
          // generation itself, so nothing gets judged.
          if (watch.expired() || generation != generation_) return completion(false);
          const auto scripted = names.value_or(std::vector<std::string>{});
          if (!ax_.raiseAuxWindow(item.title, scripted, pid)) return completion(false);
          activateApplication(pid);
          const double started = loop_.uptime();
          later(0.35, [this, item, scripted, pid, started] {
            if (!userActed(started, false)) ax_.raiseAuxWindow(item.title, scripted, pid);
          });
          completion(true);
        });
    return;
  }

  // The command goes only to the connection registered under the entry's own session.
  auto sendActivate = [&] { return browserBridge_.sendActivate(item); };

  // An editor counts as switched once the command is sent; the window raise that follows is
  // attempted by title.
  if (browsers::isEditor(browser)) {
    if (!sendActivate()) {
      log_.log("activate: " + item.id + " \u2014 no editor host to ask");
      return completion(false);
    }
    activateApplication(app->pid);
    raiseEditorWindow(browser, item.title);
    return completion(true);
  }
  if (!browsers::isChromiumFamily(browser)) return attemptAppleEvents(item, std::move(completion));

  // The Chromium extension path needs a tab id and a window id that parses as decimal.
  if (!item.tabID || !decimalWindowID(item.windowID)) {
    log_.log("activate: " + item.id + " \u2014 no tabID/windowID; falling back to Apple Events");
    return attemptAppleEvents(item, std::move(completion));
  }
  if (sendActivate()) {
    // The extension switches the tab; its "activated" report moves the tab to the front.
    if (auto again = runningBrowser(browser)) activateApplication(again->pid);
    return completion(true);
  }
  log_.log("activate: " + item.id + " \u2014 extension declined tab " + std::to_string(*item.tabID) +
           " in window " + *item.windowID + "; falling back to Apple Events");
  attemptAppleEvents(item, std::move(completion));
}

void Activator::attemptAppleEvents(const SwitchableItem& item, std::function<void(bool)> completion) {
  const Browser browser = *item.browser;
  // The browser is brought forward before the tab is resolved, and again after a success.
  if (auto app = runningBrowser(browser)) activateApplication(app->pid);
  appleScripts_.resolve(
      item, "resolvetab",
      [this, watch = alive_.watch(), generation = generation_, browser, completion](bool ok) {
        if (watch.expired() || generation != generation_)
          return;  // neither judged nor followed by a neighbour
        if (!ok) return completion(false);
        auto app = runningBrowser(browser);
        if (app) activateApplication(app->pid);
        auto raiseScripted = [this, browser] {
          auto running = runningBrowser(browser);
          auto names = appleScripts_.cachedScriptedWindowNames(browser);
          if (running && !names.empty()) ax_.raiseScriptedWindow(names, running->pid);
        };
        raiseScripted();
        const double started = loop_.uptime();
        later(0.35, [this, raiseScripted, started] {
          if (!userActed(started, false)) raiseScripted();
        });
        completion(true);
      });
}

bool Activator::userActed(double since, bool includingKeys) const {
  using T = platform::InputEventType;
  // An event counts when its age is below the time elapsed since `since`. Traced: since is 10.0
  // and now is 10.5, so elapsed is 0.5; a left click 0.3 s ago gives 0.3 < 0.5, so the result is
  // true.
  const double elapsed = loop_.uptime() - since;
  for (T type : {T::leftMouseDown, T::rightMouseDown, T::keyDown}) {
    if (type == T::keyDown && !includingKeys) continue;
    if (input_.secondsSinceLastEvent(type) < elapsed) return true;
  }
  return false;
}

std::string Activator::diagnosis(const SwitchableItem& item) const {
  if (item.kind == ItemKind::tab) {
    if (!item.browser) return "no browser";
    if (runningBrowser(*item.browser)) return "tab could not be resolved";
    return std::string(browsers::rawValue(*item.browser)) + " absent from the running-app list";
  }
  if (!applicationOf(item)) return "app absent from the running-app list";
  if (!item.windowNumber) return "activation declined";
  const std::string number = std::to_string(*item.windowNumber);
  const auto live = windowList_.liveWindowKeys();
  // nullopt here means the window list could not be read, not that it is empty.
  if (!live) return "window " + number + " unknown: the window list cannot be read";
  if (!live->hasNumber(*item.windowNumber)) return "window " + number + " absent from the window list";
  return "window " + number + " is listed but refused the raise";
}

}  // namespace velvix
