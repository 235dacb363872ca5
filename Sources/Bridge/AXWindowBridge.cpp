/*
 * Answers questions about an application's windows through the Accessibility interface and raises,
 * un-minimizes or closes them. Every walk starts at axWindowsIfEnumerable, which gives up when the
 * process is not trusted or the window list cannot be read, and puts a messaging timeout on the
 * application and on each window. Most walks then stop at a deadline kEnumerationBudget after they
 * start, read from clock_. Windows are matched by window-server number first and by title second,
 * and findWindow's proven flag says whether a number that matched nothing really means the window
 * is gone. The static title helpers sort titles into scripted, private and auxiliary without
 * asking Accessibility anything.
 */
#include "Bridge/AXWindowBridge.hpp"

#include <algorithm>
#include <limits>

#include "Platform/MainLoop.hpp"
#include "Platform/Utf8.hpp"

namespace velvix {

using platform::AXElement;
using platform::AXError;
using platform::AXValue;
namespace Attr = platform::AXAttribute;

namespace {
// Numbers outside the window server's 32-bit range match no window.
bool isWindowNumber(std::int64_t n) {
  // For example, -1 and 4294967296 are rejected and 4294967295 passes.
  return n >= 0 && n <= std::numeric_limits<std::uint32_t>::max();
}

bool startsWith(const std::string& text, const std::string& prefix) {
  // rfind starting at position 0 can only match at index 0, so this tests for a prefix without
  // scanning the rest of the text.
  return text.rfind(prefix, 0) == 0;
}
bool endsWith(const std::string& text, const std::string& suffix) {
  // The size check comes first so that the subtraction cannot wrap when the suffix is longer than
  // the text.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}
}  // namespace

bool AXWindowBridge::pastDeadline(double deadline) const {
  // The comparison is strict, so a walk that is exactly at its deadline still reads that window.
  return clock_.uptime() > deadline;
}

std::optional<std::vector<AXElement>> AXWindowBridge::axWindowsIfEnumerable(platform::Pid app) {
  // Without trust nothing is asked, and nullopt tells callers that the list is unknown, not empty.
  if (!ax_.isProcessTrusted()) return std::nullopt;
  AXElement application = ax_.applicationElement(app);
  // The timeout is set before the first read, so it bounds how long each request to a slow
  // application may block.
  ax_.setMessagingTimeout(application, kMessagingTimeout);
  AXValue value;
  if (ax_.copyAttribute(application, Attr::kWindows, value) != AXError::success) return std::nullopt;
  auto* windows = std::get_if<std::vector<AXElement>>(&value);
  // A value of any other type counts as unreadable.
  if (!windows) return std::nullopt;
  // The windows get the same timeout because the later title, number and minimized reads are made
  // on these elements.
  for (AXElement window : *windows) ax_.setMessagingTimeout(window, kMessagingTimeout);
  return std::move(*windows);
}

std::optional<std::string> AXWindowBridge::title(AXElement window) {
  AXValue value;
  if (ax_.copyAttribute(window, Attr::kTitle, value) != AXError::success) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

std::optional<bool> AXWindowBridge::boolAttribute(AXElement element, const std::string& attribute) {
  AXValue value;
  if (ax_.copyAttribute(element, attribute, value) != AXError::success) return std::nullopt;
  if (auto* flag = std::get_if<bool>(&value)) return *flag;
  return std::nullopt;
}

std::optional<std::int64_t> AXWindowBridge::number(AXElement window) {
  std::int64_t n = 0;
  if (ax_.windowNumber(window, n) != AXError::success) return std::nullopt;
  return n;
}

std::vector<std::string> AXWindowBridge::allWindowTitles(platform::Pid app) {
  // The deadline is taken before the list is fetched, so fetching it counts against the budget.
  const double deadline = clock_.uptime() + kEnumerationBudget;
  std::vector<std::string> titles;
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return titles;
  for (AXElement window : *windows) {
    if (pastDeadline(deadline)) break;
    // Untitled windows and failed title reads are dropped without a word.
    if (auto t = title(window); t && !t->empty()) titles.push_back(*t);
  }
  return titles;
}

std::vector<AXWindowBridge::TitledWindow> AXWindowBridge::titledWindows(platform::Pid app) {
  const double deadline = clock_.uptime() + kEnumerationBudget;
  std::vector<TitledWindow> result;
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return result;
  for (AXElement window : *windows) {
    if (pastDeadline(deadline)) break;
    // Comparing with true makes a failed read (nullopt) count as not minimized, so that window is
    // kept.
    if (boolAttribute(window, Attr::kMinimized) == true) continue;
    if (auto t = title(window); t && !t->empty()) result.push_back({window, *t});
  }
  return result;
}

std::vector<std::string> AXWindowBridge::windowTitles(platform::Pid app) {
  std::vector<std::string> titles;
  for (auto& w : titledWindows(app)) titles.push_back(std::move(w.title));
  return titles;
}

std::map<std::int64_t, std::string> AXWindowBridge::windowTitlesByNumber(platform::Pid app) {
  const double deadline = clock_.uptime() + kEnumerationBudget;
  std::map<std::int64_t, std::string> result;
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return result;
  for (AXElement window : *windows) {
    if (pastDeadline(deadline)) break;
    auto n = number(window);
    if (!n) continue;
    // Windows whose number cannot be read are left out, and one with no readable title maps to an
    // empty string. If a number repeats, the last window wins.
    result[*n] = title(window).value_or("");
  }
  return result;
}

// Unlike the other walks, one unreadable number or a passed deadline fails the whole list, so a
// caller never mistakes a partial list for the full one.
std::optional<std::vector<AXWindowBridge::WindowState>> AXWindowBridge::windowStatesIfEnumerable(
    platform::Pid app, std::optional<double> deadline,
    const std::function<bool(std::int64_t)>& mayBeMinimized) {
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return std::nullopt;
  // Here the budget starts after the list is fetched. A caller's deadline replaces it only if it
  // comes earlier.
  double limit = clock_.uptime() + kEnumerationBudget;
  if (deadline && *deadline < limit) limit = *deadline;
  std::vector<WindowState> states;
  states.reserve(windows->size());
  const std::string minimized = Attr::kMinimized;  // made once for the walk
  for (AXElement window : *windows) {
    if (pastDeadline(limit)) return std::nullopt;
    auto n = number(window);
    if (!n) return std::nullopt;
    // mayBeMinimized lets the caller skip the minimized read for numbers it rules out. Skipped
    // windows and failed reads are recorded as not minimized.
    const bool asked = !mayBeMinimized || mayBeMinimized(*n);
    states.push_back({*n, asked && boolAttribute(window, minimized).value_or(false)});
  }
  return states;
}

std::optional<std::int64_t> AXWindowBridge::focusedWindowNumber(platform::Pid app) {
  if (!ax_.isProcessTrusted()) return std::nullopt;
  AXElement application = ax_.applicationElement(app);
  ax_.setMessagingTimeout(application, kMessagingTimeout);
  AXValue value;
  if (ax_.copyAttribute(application, Attr::kFocusedWindow, value) != AXError::success) return std::nullopt;
  auto* window = std::get_if<AXElement>(&value);
  // An empty element, meaning no focused window, counts as unknown.
  if (!window || !*window) return std::nullopt;
  return number(*window);
}

std::optional<AXElement> AXWindowBridge::axWindow(std::int64_t wanted, platform::Pid app) {
  const double deadline = clock_.uptime() + kEnumerationBudget;
  // An out-of-range number returns before any Accessibility call is made.
  if (!isWindowNumber(wanted)) return std::nullopt;
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return std::nullopt;
  for (AXElement window : *windows) {
    if (pastDeadline(deadline)) return std::nullopt;
    if (number(window) == wanted) return window;
  }
  return std::nullopt;
}

AXWindowBridge::FoundWindow AXWindowBridge::findWindow(std::int64_t wanted, const std::string& fallbackTitle,
                                                       platform::Pid app) {
  const double deadline = clock_.uptime() + kEnumerationBudget;
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return {std::nullopt, false};
  // proven stays true only while every window's number could be read, so that a miss really shows
  // the window is absent.
  bool proven = true;
  for (AXElement window : *windows) {
    if (pastDeadline(deadline)) return {std::nullopt, false};
    auto n = number(window);
    if (!n) {
      proven = false;
      continue;
    }
    // An out-of-range wanted number never matches, but the loop still runs to the end so that
    // proven is settled.
    if (isWindowNumber(wanted) && *n == wanted) return {window, true};
  }
  if (fallbackTitle.empty()) return {std::nullopt, proven};
  for (AXElement window : *windows) {
    if (pastDeadline(deadline)) return {std::nullopt, false};
    // An unreadable title is nullopt and never equals the fallback title, so only exact matches
    // are raised.
    if (title(window) == fallbackTitle) return {window, true};
  }
  return {std::nullopt, proven};
}

void AXWindowBridge::raise(AXElement window) {
  // If the raise action fails, the window is made main instead. The result of that call is not
  // checked.
  if (ax_.performAction(window, platform::AXAction::kRaise) != AXError::success)
    ax_.setAttribute(window, Attr::kMain, true);
}

AXWindowBridge::RaiseOutcome AXWindowBridge::raiseWindow(std::int64_t wanted,
                                                         const std::string& fallbackTitle,
                                                         platform::Pid app) {
  FoundWindow found = findWindow(wanted, fallbackTitle, app);
  // The outcome is missing only when every number was read and none matched. A passed deadline, an
  // unreadable list or an unreadable number gives unknown.
  if (!found.element) return found.proven ? RaiseOutcome::missing : RaiseOutcome::unknown;
  // The window is un-minimized before it is raised.
  if (boolAttribute(*found.element, Attr::kMinimized) == true)
    ax_.setAttribute(*found.element, Attr::kMinimized, false);
  raise(*found.element);
  return RaiseOutcome::raised;
}

bool AXWindowBridge::raiseWindow(const std::string& titledContaining, platform::Pid app) {
  // Empty text raises nothing.
  if (titledContaining.empty()) return false;
  // The first match wins, in Accessibility order, among titled windows that are not minimized.
  for (const auto& w : titledWindows(app)) {
    if (utf8::containsCaseInsensitive(w.title, titledContaining)) {
      raise(w.element);
      return true;
    }
  }
  return false;
}

bool AXWindowBridge::raiseAuxWindow(const std::string& titled, const std::vector<std::string>& scripted,
                                    platform::Pid app) {
  auto windows = titledWindows(app);
  const TitledWindow* choice = nullptr;
  for (const auto& w : windows)
    if (w.title == titled) {
      choice = &w;
      break;
    }
  if (!choice)
    for (const auto& w : windows)
      if (!contains(scripted, w.title)) {
        choice = &w;
        break;
      }
  if (!choice) return false;
  ax_.performAction(choice->element, platform::AXAction::kRaise);
  return true;
}

bool AXWindowBridge::raiseScriptedWindow(const std::vector<std::string>& scripted, platform::Pid app) {
  for (const auto& w : titledWindows(app)) {
    if (contains(scripted, w.title)) {
      ax_.performAction(w.element, platform::AXAction::kRaise);
      return true;
    }
  }
  return false;
}

bool AXWindowBridge::closeFrontWindow(platform::Pid app) {
  auto windows = axWindowsIfEnumerable(app);
  if (!windows) return false;
  for (AXElement window : *windows) {
    // This walk has no deadline. A window whose close button is missing or cannot be pressed
    // passes the turn to the next window.
    if (boolAttribute(window, Attr::kMinimized) == true) continue;
    if (pressCloseButton(window)) return true;
  }
  return false;
}

bool AXWindowBridge::pressCloseButton(AXElement window) {
  AXValue value;
  if (ax_.copyAttribute(window, Attr::kCloseButton, value) != AXError::success) return false;
  auto* button = std::get_if<AXElement>(&value);
  if (!button || !*button) return false;
  return ax_.performAction(*button, platform::AXAction::kPress) == AXError::success;
}

bool AXWindowBridge::isPrivateWindowTitle(const std::string& title,
                                          const std::vector<std::string>& scripted) {
  // For example, "Notes, Private Browsing" counts as private whatever the scripted list holds.
  if (endsWith(title, ", Private Browsing")) return true;
  // A title that is exactly a scripted name is not private.
  if (contains(scripted, title)) return false;
  const std::size_t titleLength = utf8::length(title);
  for (const auto& name : scripted) {
    // A name as long as the title or longer, counted in UTF-8 characters, cannot be a prefix
    // followed by a separator. With the scripted name "Work", the title "Work — Draft" starts with
    // "Work — " and counts as private.
    if (name.empty() || utf8::length(name) >= titleLength) continue;
    for (const char* separator : {", ", " \u2014 ", " \u2013 ", " - "})
      if (startsWith(title, name + separator)) return true;
  }
  return false;
}

std::optional<std::string> AXWindowBridge::auxWindowTitle(const std::vector<std::string>& titles,
                                                          const std::optional<std::string>& appName,
                                                          const std::vector<std::string>& scripted) {
  if (titles.empty()) return std::nullopt;
  const std::string& first = titles.front();
  // Only the first title is looked at. It is auxiliary when it is not the application's name, not
  // a scripted title and not private.
  if (appName && first == *appName) return std::nullopt;
  if (contains(scripted, first) || isPrivateWindowTitle(first, scripted)) return std::nullopt;
  return first;
}

}  // namespace velvix
