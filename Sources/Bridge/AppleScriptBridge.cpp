/*
 * Runs Apple Events scripts against browsers and Terminal and turns their tab-separated answers
 * into inventory updates, current-tab and front-tab records, cached window names and switch or
 * close results. Each operation joins a browser's library with a trailer, hands it to the script
 * runner, reads the outcome where the run ends and posts the lines to the main loop. The alive
 * token's watch drops any answer that arrives after the bridge is gone. For Safari, most trailers
 * are preceded by its Accessibility window titles, and switching or closing goes through the
 * in-process host when that host is neither unusable nor busy.
 */
#include "Bridge/AppleScriptBridge.hpp"

#include <charconv>

#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/AppleScriptLibrary.hpp"
#include "Bridge/AppleScriptOutput.hpp"
#include "Bridge/AppleScriptTrailers.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Bridge/SafariScriptHost.hpp"
#include "Core/MRUManager.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Privacy.hpp"
#include "Platform/Utf8.hpp"
#include "Platform/Workspace.hpp"
#include "Support/DebugLog.hpp"
#include "Support/PermissionsService.hpp"
#include "Support/RunningApps.hpp"

namespace velvix {

using Lines = std::optional<std::vector<std::string>>;

AppleScriptBridge::AppleScriptBridge(Collaborators collaborators)
    : runner_(collaborators.scriptRunner),
      safariHost_(collaborators.safariHost),
      workspace_(collaborators.workspace),
      runningApps_(collaborators.runningApps),
      ax_(collaborators.ax),
      permissions_(collaborators.permissions),
      browserBridge_(collaborators.browserBridge),
      mru_(collaborators.mru),
      loop_(collaborators.loop),
      log_(collaborators.log) {}

std::vector<std::string> AppleScriptBridge::splitFields(const std::string& line) {
  return AppleScriptOutput::fields(line);
}

// from_chars rejects a leading '+', so it is skipped by hand; the rest must be wholly a positive
// int: "+3" and "3" give 3, while "+", "0", "-2", "3a" or a missing fourth field give nothing.
std::optional<int> AppleScriptBridge::position(const std::vector<std::string>& fields) {
  if (fields.size() < 4 || fields[3].empty()) return std::nullopt;
  const std::string& text = fields[3];
  const char* first = text.data();
  if (*first == '+') ++first;
  int value = 0;
  auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

bool AppleScriptBridge::isRunning(Browser browser) const {
  return runningApps_.first(std::string(browsers::bundleID(browser))).has_value();
}

namespace {

// The completion of a run: the outcome is read where it ends, and what was read is handed on
// (not copied: an answer may list every tab of a large browser) on the main loop, with a failure
// logged there.
template <class Read, class Completion>
platform::ScriptRunner::Completion readOnTheLoop(platform::MainLoop& loop, DebugLog& log,
                                                 AliveToken::Watch watch, Read read, Completion completion) {
  // The read step runs where the runner delivers the outcome, before the post, so the main loop
  // receives only the finished reading, and the lines are moved rather than copied.
  return [loop = &loop, log = &log, watch = std::move(watch), read,
          completion = std::move(completion)](platform::ScriptOutcome outcome) {
    auto reading = read(std::move(outcome));
    loop->post([watch, log, completion, reading = std::move(reading)]() mutable {
      // An expired watch means the bridge is gone: the reading is dropped without logging and
      // without calling the completion.
      if (watch.expired()) return;
      if (reading.failure) log->log(*reading.failure);
      completion(std::move(reading.lines));
    });
  };
}

}  // namespace

void AppleScriptBridge::run(const std::string& source, const std::string& trailer,
                            std::function<void(Lines)> completion) {
  runner_.run(AppleScriptTrailers::assemble(source, trailer),
              readOnTheLoop(
                  loop_, log_, alive_.watch(),
                  [](platform::ScriptOutcome outcome) { return AppleScriptOutput::read(std::move(outcome)); },
                  std::move(completion)));
}

// The trailer comes back unchanged for other browsers, when Safari is not found among the running
// apps, or when it reports no window titles.
std::string AppleScriptBridge::scoped(const std::string& trailer, Browser browser) const {
  if (browser != Browser::safari) return trailer;
  auto safari = runningApps_.first(std::string(browsers::bundleID(browser)));
  if (!safari) return trailer;
  auto titles = ax_.allWindowTitles(safari->pid);
  if (titles.empty()) return trailer;
  return AppleScriptTrailers::windowTitlesLine(titles) + "\n" + trailer;
}

void AppleScriptBridge::runLibrary(Browser browser, const std::string& trailer,
                                   std::function<void(Lines)> completion) {
  run(AppleScriptLibrary::forBrowser(browser), trailer, std::move(completion));
}

void AppleScriptBridge::seed(Browser browser) {
  if (!isRunning(browser)) return;
  if (browser != Browser::safari) {
    seedNow(browser);
    return;
  }
  // A Safari extension that reports within this time makes the scripted seed unnecessary.
  pendingSeeds_.push_back(loop_.after(kSafariSeedDelay, [this] {
    // Checked again when the timer fires, because Safari may have quit, or its automation
    // permission may have changed, during the delay.
    if (!isRunning(Browser::safari)) return;
    if (permissions_.automationStatus(Browser::safari) != platform::Privacy::kAutomationGranted) return;
    auto last = browserBridge_.lastSafariEventAt();
    // An extension event within kSafariExtensionFresh of now means the extension already reports
    // the tabs, so the scripted seed is skipped.
    if (last && loop_.uptime() - *last < kSafariExtensionFresh) return;
    seedNow(Browser::safari);
  }));
}

void AppleScriptBridge::seedNow(Browser browser) {
  auto front = workspace_.frontmostApplication();
  // Frontmost is sampled before the script runs, not when its answer arrives.
  const bool frontmost = front && front->bundleIdentifier == browsers::bundleID(browser);
  runLibrary(browser, scoped(AppleScriptTrailers::seeding(), browser),
             [this, browser, frontmost](Lines lines) {
               if (!lines) return;
               const double now = loop_.now();
               int touched = 0;
               // Each valid record is given a time half a second earlier than the one before it
               // (now-0.5, now-1.0, ...), so the script's order becomes the recency order. The
               // last flag is false only for the first line, not the first valid record, and only
               // when the browser was frontmost.
               for (std::size_t k = 0; k < lines->size(); ++k) {
                 auto fields = splitFields((*lines)[k]);
                 // Records with fewer than three fields are skipped and do not advance the time
                 // offset.
                 if (fields.size() < 3) continue;
                 ++touched;
                 mru_->touchScriptedTab(browser, fields[0], fields[1], "as:" + fields[2], position(fields),
                                        now - 0.5 * touched, !(k == 0 && frontmost));
               }
             });
}

void AppleScriptBridge::currentTabAsync(Browser browser, std::function<void(CurrentTab)> completion) {
  // The completion is never called when the browser is not running, the script fails, or the
  // answer is empty or too short; callers must not wait on it.
  if (!isRunning(browser)) return;
  runLibrary(browser, scoped(AppleScriptTrailers::currentTab(), browser),
             [completion = std::move(completion)](Lines lines) {
               if (!lines || lines->empty()) return;
               auto fields = splitFields(lines->front());
               if (fields.size() < 3) return;
               completion({fields[0], fields[1], "as:" + fields[2], position(fields)});
             });
}

void AppleScriptBridge::liveTabKeysAsync(
    Browser browser, std::function<void(std::optional<AppleScriptOutput::Lines>)> completion) {
  runner_.run(
      AppleScriptTrailers::assemble(
          AppleScriptTrailers::liveTabs(browsers::appleScriptName(browser), browser == Browser::terminal),
          ""),
      readOnTheLoop(
          loop_, log_, alive_.watch(),
          [](platform::ScriptOutcome outcome) { return AppleScriptOutput::readKept(std::move(outcome)); },
          std::move(completion)));
}

void AppleScriptBridge::frontTabsAsync(std::function<void(std::vector<FrontTab>)> completion) {
  // Unlike the current-tab query, this always completes: with an empty list when Safari is not
  // running, automation is not granted, or the script fails.
  if (!isRunning(Browser::safari) ||
      permissions_.automationStatus(Browser::safari) != platform::Privacy::kAutomationGranted) {
    completion({});
    return;
  }
  runLibrary(Browser::safari, scoped(AppleScriptTrailers::frontTabs(), Browser::safari),
             [completion = std::move(completion)](Lines lines) {
               completion(lines ? frontTabs(*lines) : std::vector<FrontTab>{});
             });
}

std::vector<AppleScriptBridge::FrontTab> AppleScriptBridge::frontTabs(const std::vector<std::string>& lines) {
  // Requires the whole field to be an int: "url\ttitle\t2\t5" gives position 2 of 5 tabs, while a
  // record with "2x" or fewer than four fields is dropped.
  auto number = [](const std::string& text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  std::vector<FrontTab> tabs;
  for (const auto& line : lines) {
    auto fields = splitFields(line);
    int position = 0, count = 0;
    if (fields.size() < 4 || !number(fields[2], position) || !number(fields[3], count)) continue;
    tabs.push_back({std::move(fields[0]), std::move(fields[1]), position, count});
  }
  return tabs;
}

void AppleScriptBridge::scriptedWindowNamesAsync(Browser browser,
                                                 std::function<void(Lines, bool fresh)> completion) {
  // Only Safari's window names are fetched; anything else, or a Safari that is not running,
  // answers an empty list marked fresh.
  if (browser != Browser::safari || !isRunning(browser)) {
    completion(std::vector<std::string>{}, true);
    return;
  }
  auto cached = windowNames_.find(browser);
  // Example: names fetched at uptime 6 are served at 10 (4 < 5) marked not fresh, and fetched
  // again at 12.
  if (cached != windowNames_.end() && loop_.uptime() - cached->second.at < kWindowNamesFresh) {
    completion(cached->second.names, false);
    return;
  }
  // While a fetch is pending, later callers get the stale names if any, or nothing, rather than
  // starting a second script.
  if (windowNamesInFlight_.contains(browser)) {
    completion(cached != windowNames_.end() ? Lines(cached->second.names) : std::nullopt, false);
    return;
  }
  // Marked before the run so every call until the answer sees the fetch in flight; the completion
  // clears the mark whether or not the script succeeded.
  windowNamesInFlight_.insert(browser);
  runLibrary(browser, AppleScriptTrailers::windowNames(),
             [this, browser, completion = std::move(completion)](Lines lines) {
               windowNamesInFlight_.erase(browser);
               if (lines) {
                 windowNames_[browser] = {*lines, loop_.uptime()};
                 completion(lines, true);
                 return;
               }
               auto it = windowNames_.find(browser);
               // A failed fetch leaves the cache untouched and falls back to the stale names, if
               // any.
               completion(it != windowNames_.end() ? Lines(it->second.names) : std::nullopt, false);
             });
}

// Empty when no fetch has ever succeeded; the entry's age is not checked here.
std::vector<std::string> AppleScriptBridge::cachedScriptedWindowNames(Browser browser) const {
  auto it = windowNames_.find(browser);
  return it == windowNames_.end() ? std::vector<std::string>{} : it->second.names;
}

void AppleScriptBridge::resolve(const SwitchableItem& item, const std::string& handler,
                                std::function<void(bool)> completion) {
  if (!item.browser || !isRunning(*item.browser)) {
    completion(false);
    return;
  }
  const Browser browser = *item.browser;
  // The script positions are 1-based: tab index 0 becomes 1, and 0 means no known position.
  const std::int64_t index = item.tabIndex ? *item.tabIndex + 1 : 0;
  const std::string url = item.url.value_or("");
  auto finish = [this, browser, handler, id = item.id, index, itemURL = item.url,
                 completion = std::move(completion)](Lines lines) {
    finishResolve(browser, handler, id, index, itemURL, lines, completion);
  };
  // When Safari cannot be found among the running apps, the host is given an empty title list.
  if (browser == Browser::safari && !safariHost_.isUnusable() && !safariHost_.isBusy()) {
    std::vector<std::string> titles;
    if (auto safari = runningApps_.first(std::string(browsers::bundleID(browser))))
      titles = ax_.allWindowTitles(safari->pid);
    safariHost_.resolve(handler, titles, index, url, item.title, item.isPrivate,
                        [watch = alive_.watch(), finish = std::move(finish)](Lines lines) {
                          if (!watch.expired()) finish(lines);
                        });
    return;
  }
  runLibrary(browser,
             scoped(AppleScriptTrailers::resolve(handler, index, url, item.title, item.isPrivate), browser),
             std::move(finish));
}

void AppleScriptBridge::finishResolve(Browser browser, const std::string& handler, const std::string& id,
                                      std::int64_t index, const std::optional<std::string>& url,
                                      const Lines& lines, const std::function<void(bool)>& completion) {
  // Success only when the first output line is exactly "true"; any other answer counts as no
  // match.
  if (lines && !lines->empty() && lines->front() == "true") {
    completion(true);
    return;
  }
  const std::string name(browsers::rawValue(browser));
  // A close with a known position tries only that position (see the libraries' "closetab").
  const bool atPositionOnly = handler == "closetab" && index > 0 && browser != Browser::terminal &&
                              (browser == Browser::safari || (url && !url->empty()));
  if (lines && atPositionOnly) {
    log_.log(handler + " " + name + ": position " + std::to_string(index) + " no longer holds " + id +
             " (url=" + (url && !url->empty() ? utf8::prefix(*url, 60) : std::string("-")) + "); left open");
    mru_->noteUnresolvableTab(id, browser);
  } else if (lines) {
    log_.log(handler + " " + name + ": no match for " + id + " (index=" + std::to_string(index) +
             " url=" + (url ? utf8::prefix(*url, 60) : std::string("-")) + ")");
    mru_->noteUnresolvableTab(id, browser);
  } else {
    log_.log(handler + " " + name + ": script failed or timed out for " + id);
  }
  completion(false);
}

void AppleScriptBridge::closeIdentified(const SwitchableItem& item, std::function<void(bool)> completion) {
  std::int64_t windowID = 0;
  const std::string window = item.windowID.value_or("");
  // The window id must parse wholly as an int64: "12" passes, while "", "as:12" or "12a" complete
  // with false without running any script.
  auto [end, error] = std::from_chars(window.data(), window.data() + window.size(), windowID);
  const bool identified = !window.empty() && error == std::errc() && end == window.data() + window.size();
  if (!identified || !item.tabID || !item.browser || !browsers::isChromiumFamily(*item.browser) ||
      !isRunning(*item.browser)) {
    completion(false);
    return;
  }
  runLibrary(*item.browser, AppleScriptTrailers::closeIdentified(windowID, *item.tabID),
             [completion = std::move(completion)](Lines lines) {
               // True only when the first output line is exactly "true"; a failed script or any
               // other answer gives false.
               completion(lines && !lines->empty() && lines->front() == "true");
             });
}

}  // namespace velvix
