/*
 * Answers the simulated browsers' and terminal's script requests from desktop windows that have
 * tabs. answer finds the application's bundle ID by name, refuses with an error when the
 * application is not running or its Automation is denied, collects its windows, decides which are
 * private for the library in use, and dispatches on the handler name. The tab-finding handlers go
 * through resolve, which tries a fixed order of matching passes and either brings the hit forward
 * or closes it. Replies are text: fields joined by tabs, records by newlines, or the words true
 * and false.
 */
#include "Platform/Simulated/SimTabScripts.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <utility>

#include "Platform/Privacy.hpp"
#include "Platform/Simulated/SimDesktop.hpp"

namespace velvix::sim {
namespace {

// Separators go only between parts, so {"a","b"} with '\t' gives "a\tb" and an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string nameOf(const SimWindow& w) {
  // A script name takes precedence over the title; a window with neither is named by the empty
  // string.
  return w.scriptName ? *w.scriptName : w.title.value_or("");
}

// AppleScript's "as integer" of the index text; anything unreadable counts as 0.
bool isBlank(const SimTab& t) {
  return t.url.empty() || t.url == "favorites://";
}

int integer(const std::string& text) {
  int value = 0;
  // The whole text must parse as a number with an optional leading minus: "3" gives 3, while "3x",
  // "", "+3" and out-of-range values give 0.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

// Collects the windows of every listed process with this bundle ID, in the desktop's order,
// skipping windows without tabs. The first window is treated as the front one.
std::vector<const SimWindow*> SimTabScripts::windowsOf(const std::string& bundleID) {
  std::vector<const SimWindow*> result;
  for (const SimApp* app : desktop_.apps())
    if (app->bundleID == bundleID)
      for (auto number : desktop_.windowsOf(app->pid))
        // Read only: what the scripts change, they change through the desktop.
        if (const SimWindow* w = std::as_const(desktop_).window(number); w && !w->tabs.empty())
          result.push_back(w);
  return result;
}

std::string SimTabScripts::record(Library library, const SimWindow& w, bool withTabCount) const {
  // Reads the active tab, so the window must have at least one tab, which windowsOf ensures.
  const SimTab& t = w.tabs[w.activeTab];
  const std::string id = std::to_string(w.number);
  const std::string index = std::to_string(w.activeTab + 1);
  if (library == Library::terminal) return joined({t.url, nameOf(w), id}, '\t');
  // Positions are 1-based. For a window numbered 7 whose active tab is its second of three, the
  // record is url, title, "2", "3" with the count, and url, title, "7", "2" without it.
  if (withTabCount) return joined({t.url, t.title, index, std::to_string(w.tabs.size())}, '\t');
  return joined({t.url, t.title, id, index}, '\t');
}

std::vector<std::int64_t> SimTabScripts::privateSafariWindows(const std::vector<const SimWindow*>& windows,
                                                              const std::vector<std::string>& titles) const {
  std::vector<std::int64_t> privateIDs;
  // Each title pairs with at most one window. A window takes the first free title that is either
  // exactly its name (normal) or its name followed by a separator (private).
  std::vector<bool> taken(titles.size(), false);
  for (const SimWindow* w : windows) {
    const std::string name = nameOf(*w);
    for (std::size_t i = 0; i < titles.size(); ++i) {
      if (taken[i]) continue;
      int verdict = titles[i] == name ? 1 : 0;
      // For a window named "Docs", the title "Docs" marks it normal, while "Docs - Notes" or
      // "Docs, Notes" marks it private. A window with no matching title is not private.
      if (!verdict && !name.empty())
        for (const char* separator : {", ", " \u2014 ", " \u2013 ", " - "})
          if (titles[i].rfind(name + separator, 0) == 0) verdict = 2;
      if (!verdict) continue;
      taken[i] = true;
      if (verdict == 2) privateIDs.push_back(w->number);
      break;
    }
  }
  return privateIDs;
}

std::string SimTabScripts::bundleFor(const std::string& applicationName) const {
  // Searches running processes by name first, and installed applications only when none matches;
  // empty when neither knows the name.
  for (const SimApp* app : desktop_.apps())
    if (app->name == applicationName && app->bundleID) return *app->bundleID;
  for (const InstalledApp& app : desktop_.installed())
    if (app.name == applicationName) return app.bundleID;
  return {};
}

SimTabScripts::Answer SimTabScripts::answer(const SimScriptRequest& request) {
  Answer answer;
  answer.bundleID = bundleFor(request.applicationName);
  // Any listed process with the bundle ID counts as running; an empty bundle ID never does.
  bool running = false;
  for (const SimApp* app : desktop_.apps())
    if (!answer.bundleID.empty() && app->bundleID == answer.bundleID) running = true;
  // A script would launch the application; the simulation leaves that to its tests.
  if (!running) {
    answer.error = Error{-600, request.applicationName + " got an error: Application isn\u2019t running."};
    return answer;
  }
  auto decided = desktop_.privacy.automation.find(answer.bundleID);
  // Only an explicit denial is refused; having no entry, or any other status, lets the script
  // through.
  if (decided != desktop_.privacy.automation.end() &&
      decided->second == platform::Privacy::kAutomationDenied) {
    answer.error = Error{-1743, "Not authorized to send Apple events to " + request.applicationName + "."};
    return answer;
  }

  auto windows = windowsOf(answer.bundleID);
  const Library library = request.library;
  const bool safari = library == Library::safari;
  // Safari's handlers that scope by privacy see only its normal windows; Chromium's skip incognito ones.
  auto privateIDs =
      safari ? privateSafariWindows(windows, request.windowTitles) : std::vector<std::int64_t>{};
  // Terminal windows are never private, Safari's are judged from the titles the request supplied,
  // and other browsers use the window's own flag.
  auto isPrivate = [&](const SimWindow* w) {
    if (library == Library::terminal) return false;
    if (safari) return std::find(privateIDs.begin(), privateIDs.end(), w->number) != privateIDs.end();
    return w->isPrivate;
  };

  std::vector<std::string> lines;
  const std::string& handler = request.handler;
  if (handler == "livetabs") {
    // Every open tab's address, a line each: tens of thousands in a large browser, written
    // straight into the answer.
    std::size_t length = 0;
    // Every window is listed, private ones included. Two tabs "a" and "b" give "a\nb", with the
    // trailing newline removed.
    for (const SimWindow* w : windows)
      for (const auto& t : w->tabs) length += t.url.size() + 1;
    answer.text.reserve(length);
    for (const SimWindow* w : windows)
      for (const auto& t : w->tabs) (answer.text += t.url) += '\n';
    if (!answer.text.empty()) answer.text.pop_back();
    return answer;
  } else if (handler == "windownames") {
    // Names every window, private ones included.
    for (const SimWindow* w : windows) lines.push_back(nameOf(*w));
  } else if (handler == "seedtabs" || handler == "fronttabs") {
    for (const SimWindow* w : windows)
      if (!isPrivate(w)) lines.push_back(record(library, *w, handler == "fronttabs"));
  } else if (handler == "currenttab") {
    // Looks only at the front window; when it is private, the answer is empty rather than another
    // window's tab.
    if (!windows.empty() && !isPrivate(windows.front())) lines.push_back(record(library, *windows.front()));
  } else if (handler == "resolvetab" || handler == "closetab") {
    // A fourth argument of "true" limits the search to private windows; any other value limits it
    // to normal ones.
    const bool privateOnly = request.arguments.size() == 4 && request.arguments[3] == "true";
    std::vector<const SimWindow*> allowed;
    for (const SimWindow* w : windows)
      if (isPrivate(w) == privateOnly) allowed.push_back(w);
    // Terminal's handlers look at every window; they know no private ones.
    const std::int64_t frontWindow = windows.empty() ? 0 : windows.front()->number;
    lines.push_back(resolve(request, library == Library::terminal ? windows : allowed, frontWindow,
                            handler == "closetab"));
  } else if (handler == "closeidentified" && request.arguments.size() == 2) {
    // Script window ids are window numbers; script tab ids are the extension's tab ids.
    bool closed = false;
    for (const SimWindow* w : windows) {
      // Matches the window by its number as text and the tab by its id. Only the first window with
      // that number is searched, and the answer is "false" when either is not found.
      if (std::to_string(w->number) != request.arguments[0]) continue;
      // Closing a window's last tab closes the window too, so nothing of it is read afterwards.
      for (std::size_t i = 0; i < w->tabs.size(); ++i)
        if (std::to_string(w->tabs[i].id) == request.arguments[1]) {
          desktop_.closeTab(w->number, i);
          closed = true;
          break;
        }
      break;
    }
    lines.push_back(closed ? "true" : "false");
  }
  // An unknown handler, or closeidentified without exactly two arguments, answers empty text with
  // no error.
  answer.text = joined(lines, '\n');
  return answer;
}

// The libraries' "closeexact": the first window whose tab at the position shows the address
// (Safari: a blank tab, when there is no address).
bool SimTabScripts::closeExact(int index, const std::string& url,
                               const std::vector<const SimWindow*>& windows, bool blankWithoutAddress) {
  // A position of zero or less, which includes unreadable text, never closes anything. An empty
  // address closes a tab only when blank tabs may stand for it.
  if (index <= 0 || (url.empty() && !blankWithoutAddress)) return false;
  // Example: index 3 checks the third tab, i 2, of each window in turn; windows with fewer tabs
  // are skipped.
  const auto i = static_cast<std::size_t>(index) - 1;
  for (const SimWindow* w : windows)
    if (i < w->tabs.size() && (url.empty() ? isBlank(w->tabs[i]) : w->tabs[i].url == url)) {
      desktop_.closeTab(w->number, i);
      // Returns at once, because closing may remove the window the loop points into.
      return true;
    }
  return false;
}

// The passes of the libraries' "resolvetab" and "closetab", over the windows the scope allows.
std::string SimTabScripts::resolve(const SimScriptRequest& request,
                                   const std::vector<const SimWindow*>& windows, std::int64_t frontWindow,
                                   bool close) {
  // The arguments are index, address, title and the private flag; fewer than four answer false.
  if (request.arguments.size() < 4) return "false";
  const int index = integer(request.arguments[0]);
  const std::string& url = request.arguments[1];
  const std::string& title = request.arguments[2];
  const Library library = request.library;
  // Switches to the tab only if it is not already active, then un-minimizes and raises its window.
  auto bringForward = [&](const SimWindow* w, std::size_t i) {
    const std::int64_t number = w->number;
    if (w->activeTab != i) desktop_.activateTab(number, i);
    desktop_.setMinimized(number, false);
    desktop_.raiseWindow(number);
  };
  if (library == Library::terminal) {
    for (const SimWindow* w : windows)
      for (std::size_t i = 0; i < w->tabs.size(); ++i) {
        if (w->tabs[i].url != url) continue;
        if (!close) {
          bringForward(w, i);
          return "true";
        }
        // Only the first tab with the address is considered. A lone tab closes its whole window;
        // otherwise a busy tab is left open and the answer is false.
        if (w->tabs.size() == 1) {
          desktop_.closeWindow(w->number);
          return "true";
        }
        if (w->tabs[i].busy) return "false";
        desktop_.closeTab(w->number, i);
        return "true";
      }
    return "false";
  }

  using Match = std::function<bool(const SimWindow&, std::size_t)>;
  Match exact = [&](const SimWindow& w, std::size_t i) {
    // The position is 1-based: index 2 matches the second tab, and only when its address also
    // matches.
    return i + 1 == static_cast<std::size_t>(index) && w.tabs[i].url == url;
  };
  Match byURL = [&](const SimWindow& w, std::size_t i) { return w.tabs[i].url == url; };
  Match blank = [&](const SimWindow& w, std::size_t i) { return isBlank(w.tabs[i]); };
  Match byTitle = [&](const SimWindow& w, std::size_t i) { return w.tabs[i].title == title; };

  // A hit on the current tab of the application's front window only records that the target is
  // already current (2); any other hit is switched to (1).
  auto pass = [&](const Match& matches) {
    bool wasCurrent = false;
    for (const SimWindow* w : windows)
      for (std::size_t i = 0; i < w->tabs.size(); ++i) {
        if (!matches(*w, i)) continue;
        // The current tab of the front window is skipped but remembered, so a later hit elsewhere
        // still wins; 2 is returned only when nothing else matches.
        if (w->number == frontWindow && i == w->activeTab) {
          wasCurrent = true;
          continue;
        }
        bringForward(w, i);
        return 1;
      }
    return wasCurrent ? 2 : 0;
  };
  auto closePass = [&](const Match& matches) {
    for (const SimWindow* w : windows)
      for (std::size_t i = 0; i < w->tabs.size(); ++i)
        if (matches(*w, i)) {
          // Closes the first match in window order and returns at once. Unlike pass, it makes no
          // exception for the current tab.
          desktop_.closeTab(w->number, i);
          return true;
        }
    return false;
  };
  const bool safari = library == Library::safari;

  if (close) {
    // A known position is where the tab was last seen; when it holds another page, nothing closes.
    if (index > 0 && (safari || !url.empty()))
      return closeExact(index, url, windows, safari) ? "true" : "false";
    // With no usable position, the address is tried first, then, for Safari without an address,
    // the first blank tab. The title comes last, even when an address was given but not found.
    if (!url.empty() && closePass(byURL)) return "true";
    if (safari && url.empty() && closePass(blank)) return "true";
    return closePass(byTitle) ? "true" : "false";
  }
  // Activation tries the exact position (Safari only), then the address, then a blank tab for
  // Safari without an address, then the title. A result of 2, meaning already current, also
  // answers true.
  if (safari && !url.empty() && index > 0 && pass(exact) > 0) return "true";
  if (!url.empty() && pass(byURL) > 0) return "true";
  if (safari && url.empty() && pass(blank) > 0) return "true";
  return pass(byTitle) > 0 ? "true" : "false";
}

}  // namespace velvix::sim
