/*
 * Simulates the Accessibility API over a SimDesktop. An element is a 64-bit id with a kind tag in
 * the top 8 bits and a window number or process id in the low 56. Every request first checks
 * trust, then resolves the element against the desktop as it is now, so a closed window or a
 * terminated application gives invalidElement. Next, answers() charges simulated time and may fail
 * with cannotComplete, and injected failures are applied, before copy, set or perform route the
 * request to windows, text areas, the Dock or the extensions page. Messaging timeouts are stored
 * per window, per other element and per application, in that order of precedence.
 */
#include "Platform/Simulated/SimAccessibility.hpp"

#include <utility>

#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDock.hpp"
#include "Platform/Simulated/SimExtensionsPage.hpp"

namespace velvix::sim {

using platform::AXElement;
using platform::AXError;
using platform::AXValue;
namespace Attr = platform::AXAttribute;

namespace {
// For window 42, element(kWindowTag, 42) is (2 << 56) | 42; shifting right by 56 gives back 2, and
// masking with kPayloadMask gives back 42.
constexpr std::uint64_t kKindShift = 56;
constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kKindShift) - 1;
// 4 and 5 are the Dock's elements (SimDock), 6 the extensions page's (SimExtensionsPage).
constexpr std::uint64_t kApplicationTag = 1, kWindowTag = 2, kCloseButtonTag = 3, kScrollAreaTag = 7,
                        kTextAreaTag = 8;

AXElement element(std::uint64_t tag, std::uint64_t payload) {
  return AXElement{(tag << kKindShift) | payload};
}

// The wording recorded by notePerformed for sets and actions.
std::string describe(AXElement e) {
  switch (e.id >> kKindShift) {
    case kApplicationTag:
      return "app " + std::to_string(e.id & kPayloadMask);
    case kWindowTag:
      return "window " + std::to_string(e.id & kPayloadMask);
    case kCloseButtonTag:
      return "close button of window " + std::to_string(e.id & kPayloadMask);
    case kScrollAreaTag:
      return "scroll area of window " + std::to_string(e.id & kPayloadMask);
    case kTextAreaTag:
      return "text area of window " + std::to_string(e.id & kPayloadMask);
  }
  return "element " + std::to_string(e.id);
}
}  // namespace

AXElement SimAccessibility::windowElement(std::int64_t number) {
  return element(kWindowTag, static_cast<std::uint64_t>(number));
}

bool SimAccessibility::isProcessTrusted() const {
  return desktop_.accessibilityTrusted;
}

AXElement SimAccessibility::applicationElement(platform::Pid pid) {
  // The pid passes through uint32 first, so it stays within the low 32 bits of the payload.
  return element(kApplicationTag, static_cast<std::uint32_t>(pid));
}

// Questions look at the desktop without counting as a change of it: its changes come through the
// desktop's own operations.
const SimWindow* SimAccessibility::listedWindow(AXElement e) const {
  if (e.id >> kKindShift != kWindowTag) return nullptr;
  const SimWindow* w = std::as_const(desktop_).window(static_cast<std::int64_t>(e.id & kPayloadMask));
  return w && w->inAccessibility ? w : nullptr;
}

// Maps an element to what it stands for now, or to nothing when that is gone. The extensions page
// and the Dock recognise their own ids and say whether the element still exists. Scroll and text
// areas exist only while their window has a text area, and a close button only while its window
// has one.
std::optional<SimAccessibility::Target> SimAccessibility::resolve(AXElement e) {
  const SimDesktop& desktop = desktop_;
  const std::uint64_t tag = e.id >> kKindShift, payload = e.id & kPayloadMask;
  if (tag == kWindowTag) {  // first: most questions are about windows
    const SimWindow* w = listedWindow(e);
    if (!w) return std::nullopt;
    return Target{Kind::window, desktop.app(w->owner), w->number, e, w};
  }
  if (tag == kApplicationTag) {
    const SimApp* app = std::as_const(desktop).app(static_cast<platform::Pid>(payload));
    if (!app || app->terminated) return std::nullopt;
    return Target{Kind::application, app, 0, e};
  }
  if (SimExtensionsPage::isPageElement(e)) {
    SimExtensionsPage* page = desktop_.extensionsPageIfMade();
    if (!page || !page->exists(e)) return std::nullopt;
    return Target{Kind::pageElement, desktop.app(*page->browser()), 0, e};
  }
  if (SimDock::isDockElement(e)) {
    auto dockPid = desktop_.dock().pid();
    if (!dockPid || !desktop_.dock().exists(e)) return std::nullopt;
    return Target{Kind::dockElement, desktop.app(*dockPid), 0, e};
  }
  if (tag == kScrollAreaTag || tag == kTextAreaTag) {
    const SimWindow* w = std::as_const(desktop).window(static_cast<std::int64_t>(payload));
    if (!w || !w->inAccessibility || !w->textArea) return std::nullopt;
    return Target{tag == kTextAreaTag ? Kind::textArea : Kind::scrollArea, desktop.app(w->owner), w->number,
                  e, w};
  }
  if (tag == kCloseButtonTag) {
    const SimWindow* w = std::as_const(desktop).window(static_cast<std::int64_t>(payload));
    if (!w || !w->inAccessibility || !w->hasCloseButton) return std::nullopt;
    return Target{Kind::closeButton, desktop.app(w->owner), w->number, e, w};
  }
  return std::nullopt;
}

// A window's timeout sits in windowTimeouts_, indexed by window number, where -1 means unset. For
// other kinds, the kindsWithTimeouts_ bit skips the map lookup when no element of that kind was
// ever given a timeout.
std::optional<double> SimAccessibility::ownTimeout(const Target& t) const {
  if (t.kind == Kind::window) {
    const auto at = static_cast<std::size_t>(t.window);
    if (at < windowTimeouts_.size() && windowTimeouts_[at] >= 0) return windowTimeouts_[at];
    return std::nullopt;
  }
  if (!((kindsWithTimeouts_ >> ((t.element.id >> kKindShift) & 63)) & 1)) return std::nullopt;
  auto it = timeouts_.find(t.element.id);
  if (it == timeouts_.end()) return std::nullopt;
  return it->second;
}

// The timeout is the element's own, or else the application element's, or else the default. With
// an application latency of 0.3, an extra 0.2 from a text area and a timeout of 0.4, the latency
// of 0.5 exceeds the timeout, so 0.4 is spent and the call fails. An unresponsive application
// always costs the full timeout.
bool SimAccessibility::answers(const Target& t, double extraLatency) {
  const SimApp& app = *t.app;
  double timeout = kDefaultMessagingTimeout;
  if (auto own = ownTimeout(t)) {
    timeout = *own;
  } else if (auto appIt = timeouts_.find(applicationElement(app.pid).id); appIt != timeouts_.end()) {
    timeout = appIt->second;
  }
  const double latency = app.axLatency + extraLatency;
  if (app.axUnresponsive || latency > timeout) {
    desktop_.spend(timeout);
    return false;
  }
  desktop_.spend(latency);
  return true;
}

// Walks the application's windows in the desktop's order, skipping unlisted and minimized ones.
// The first at layer 0 wins at once; otherwise the first of any other layer is kept as the answer.
std::optional<std::int64_t> SimAccessibility::focusedWindow(const SimApp& app) const {
  std::optional<std::int64_t> focused;
  for (auto number : desktop_.windowOrderOf(app.pid)) {
    const SimWindow* w = std::as_const(desktop_).window(number);
    if (!w->inAccessibility || w->minimized) continue;
    if (w->layer == 0) return number;
    if (!focused) focused = number;
  }
  return focused;
}

// Windows skip resolve and the map. The vector grows to the window number, filling new slots with
// -1. For an application element, the timeout set here becomes the fallback that answers() uses
// for all of its elements.
AXError SimAccessibility::setMessagingTimeout(AXElement e, double seconds) {
  if (const SimWindow* w = listedWindow(e)) {
    if (seconds < 0) return AXError::illegalArgument;
    const auto at = static_cast<std::size_t>(w->number);
    if (at >= windowTimeouts_.size()) windowTimeouts_.resize(at + 1, -1);
    windowTimeouts_[at] = seconds;
    return AXError::success;
  }
  if (!resolve(e)) return AXError::invalidElement;
  if (seconds < 0) return AXError::illegalArgument;
  timeouts_[e.id] = seconds;
  kindsWithTimeouts_ |= std::uint64_t{1} << ((e.id >> kKindShift) & 63);
  return AXError::success;
}

// The value is reset first, so every failure returns it empty. A text area adds its own latency,
// and failures are injected for the whole application and then for the area alone.
AXError SimAccessibility::copyAttribute(AXElement e, const std::string& attribute, AXValue& value) {
  value = std::monostate{};
  if (!isProcessTrusted()) return AXError::apiDisabled;
  auto target = resolve(e);
  if (!target) return AXError::invalidElement;
  const SimTextArea* area = target->kind == Kind::textArea ? &*target->windowState->textArea : nullptr;
  if (!answers(*target, area ? area->latency : 0)) return AXError::cannotComplete;
  if (target->app->failingAttributes.contains(attribute)) return AXError::failure;
  if (area && area->failingAttributes.contains(attribute)) return AXError::failure;
  return copy(*target, attribute, value);
}

// Only the string for a range of a text area is supported. Time is spent before the parameter is
// checked, so a wrong parameter or a range the area cannot slice still costs the latency.
AXError SimAccessibility::copyParameterizedAttribute(AXElement e, const std::string& attribute,
                                                     const AXValue& parameter, AXValue& value) {
  value = std::monostate{};
  if (!isProcessTrusted()) return AXError::apiDisabled;
  auto target = resolve(e);
  if (!target) return AXError::invalidElement;
  if (target->kind != Kind::textArea || attribute != Attr::kStringForRange)
    return AXError::attributeUnsupported;
  const SimTextArea& area = *target->windowState->textArea;
  if (!answers(*target, area.latency)) return AXError::cannotComplete;
  if (target->app->failingAttributes.contains(attribute) || area.failingAttributes.contains(attribute))
    return AXError::failure;
  const auto* range = std::get_if<platform::AXRange>(&parameter);
  if (!range) return AXError::illegalArgument;
  auto text = area.slice(*range);
  if (!text) return AXError::illegalArgument;
  value = std::move(*text);
  return AXError::success;
}

// The parents chain runs text area to scroll area to window. A scroll area answers only its role,
// its parent and its single child, the text area.
AXError SimAccessibility::copyText(const Target& t, const std::string& attribute, AXValue& value) {
  const SimWindow& w = *t.windowState;
  const SimTextArea& area = *w.textArea;
  if (attribute == Attr::kRole) {
    value = std::string(t.kind == Kind::textArea ? "AXTextArea" : "AXScrollArea");
    return AXError::success;
  }
  if (attribute == Attr::kParent) {
    value = t.kind == Kind::textArea ? element(kScrollAreaTag, static_cast<std::uint64_t>(w.number))
                                     : windowElement(w.number);
    return AXError::success;
  }
  if (t.kind == Kind::scrollArea) {
    if (attribute != Attr::kChildren) return AXError::attributeUnsupported;
    value = std::vector<AXElement>{element(kTextAreaTag, static_cast<std::uint64_t>(w.number))};
    return AXError::success;
  }
  if (attribute == Attr::kChildren) {
    value = std::vector<AXElement>{};
    return AXError::success;
  }
  if (attribute == Attr::kValue) {
    value = area.text;
    return AXError::success;
  }
  if (attribute == Attr::kNumberOfCharacters) {
    value = area.length16();
    return AXError::success;
  }
  if (attribute == Attr::kSelectedTextRange) {
    value = area.selection;
    return AXError::success;
  }
  if (attribute == Attr::kSelectedText) {
    value = area.slice(area.selection).value_or("");
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

// Routes by kind. For the application that the extensions page belongs to, the page answers
// application attributes first; when its answer is a list of elements, the application's listed
// windows are appended after it.
AXError SimAccessibility::copy(const Target& t, const std::string& attribute, AXValue& value) {
  if (t.kind == Kind::window) return copyWindow(*t.windowState, attribute, value);
  if (t.kind == Kind::dockElement) return desktop_.dock().copyAttribute(t.element, attribute, value);
  if (t.kind == Kind::pageElement)
    return desktop_.extensionsPage().copyAttribute(t.element, attribute, value);
  if (auto* page = desktop_.extensionsPageIfMade();
      page && t.kind == Kind::application && page->copyApplicationAttribute(t.app->pid, attribute, value)) {
    // The page is one more window of the browser: its own windows stay listed behind it.
    if (auto* listed = std::get_if<std::vector<AXElement>>(&value))
      for (auto number : desktop_.windowOrderOf(t.app->pid))
        if (std::as_const(desktop_).window(number)->inAccessibility) listed->push_back(windowElement(number));
    return AXError::success;
  }
  // The Dock application's children come from the Dock itself.
  if (t.kind == Kind::application && t.app->bundleID == SimDock::kBundleID && attribute == Attr::kChildren)
    return desktop_.dock().copyAttribute(t.element, attribute, value);
  if (t.kind == Kind::application) {
    if (attribute == Attr::kWindows) {
      // Kept while none of the application's windows changed: a chord asks every application
      // that has a window off screen, and a large desktop's hold thousands. A list made in the
      // revision of a change is made again, as the change may still be under way.
      Listed& listed = windowsOf_[t.app->pid];
      // Rebuilt when the list has never been made, or when its revision is not newer than the
      // application's last window change. Made at revision 7 with a change at 7, it is rebuilt;
      // with the last change at 6, it is kept.
      if (!listed.revision || *listed.revision <= desktop_.windowsChangedAt(t.app->pid)) {
        listed.windows.clear();
        for (auto number : desktop_.windowOrderOf(t.app->pid))
          if (std::as_const(desktop_).window(number)->inAccessibility)
            listed.windows.push_back(windowElement(number));
        listed.revision = desktop_.revision();
      }
      value = listed.windows;
      return AXError::success;
    }
    if (attribute == Attr::kFocusedWindow || attribute == Attr::kMainWindow) {
      // The front normal window has the focus; floating panels only when there is nothing else.
      auto focused = focusedWindow(*t.app);
      if (!focused) return AXError::noValue;
      value = windowElement(*focused);
      return AXError::success;
    }
    // The focused window's text area or scroll area, depending on the area's focusedIsTextArea
    // flag; without a text area there is no value.
    if (attribute == Attr::kFocusedUIElement) {
      auto focused = focusedWindow(*t.app);
      const SimWindow* w = focused ? std::as_const(desktop_).window(*focused) : nullptr;
      if (!w || !w->textArea) return AXError::noValue;
      value = element(w->textArea->focusedIsTextArea ? kTextAreaTag : kScrollAreaTag,
                      static_cast<std::uint64_t>(w->number));
      return AXError::success;
    }
    if (attribute == Attr::kTitle) {
      if (!t.app->name) return AXError::noValue;
      value = *t.app->name;
      return AXError::success;
    }
    if (attribute == Attr::kFrontmost) {
      value = desktop_.frontmostPid() == t.app->pid;
      return AXError::success;
    }
    return AXError::attributeUnsupported;
  }
  if (t.kind == Kind::scrollArea || t.kind == Kind::textArea) return copyText(t, attribute, value);
  return AXError::attributeUnsupported;  // a close button's
}

// Children exist only for a window with a text area. A window is main when it is first in its
// owner's order, and a missing title reads as empty text.
AXError SimAccessibility::copyWindow(const SimWindow& w, const std::string& attribute, AXValue& value) {
  if (w.textArea && attribute == Attr::kChildren) {
    value = std::vector<AXElement>{element(kScrollAreaTag, static_cast<std::uint64_t>(w.number))};
    return AXError::success;
  }
  if (attribute == Attr::kTitle) {
    value = w.title.value_or("");
    return AXError::success;
  }
  if (attribute == Attr::kMinimized) {
    value = w.minimized;
    return AXError::success;
  }
  if (attribute == Attr::kMain) {
    const auto& windows = desktop_.windowOrderOf(w.owner);
    value = !windows.empty() && windows.front() == w.number;
    return AXError::success;
  }
  if (attribute == Attr::kCloseButton) {
    if (!w.hasCloseButton) return AXError::noValue;
    value = element(kCloseButtonTag, static_cast<std::uint64_t>(w.number));
    return AXError::success;
  }
  if (attribute == Attr::kPosition) {
    value = w.bounds.origin();
    return AXError::success;
  }
  if (attribute == Attr::kSize) {
    value = w.bounds.size();
    return AXError::success;
  }
  if (attribute == Attr::kRole) {
    value = std::string("AXWindow");
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

// The change is recorded before set runs, so an attribute that turns out unsupported is still
// recorded. Only the application's failing attributes apply here.
AXError SimAccessibility::setAttribute(AXElement e, const std::string& attribute, const AXValue& value) {
  if (!isProcessTrusted()) return AXError::apiDisabled;
  auto target = resolve(e);
  if (!target) return AXError::invalidElement;
  if (!answers(*target)) return AXError::cannotComplete;
  if (target->app->failingAttributes.contains(attribute)) return AXError::failure;
  desktop_.notePerformed("set " + attribute + " " + describe(e));
  return set(*target, attribute, value);
}

// Application attributes are offered to the extensions page first. Of windows, only minimized and
// main can be set, each with a bool. Unminimizing also raises the window, and setting main to
// false does nothing.
AXError SimAccessibility::set(const Target& t, const std::string& attribute, const AXValue& value) {
  if (t.kind == Kind::pageElement) return desktop_.extensionsPage().setAttribute(t.element, attribute, value);
  if (t.kind == Kind::application &&
      desktop_.extensionsPage().setApplicationAttribute(t.app->pid, attribute, value))
    return AXError::success;
  if (t.kind != Kind::window) return AXError::attributeUnsupported;
  const bool* flag = std::get_if<bool>(&value);
  if (attribute == Attr::kMinimized) {
    if (!flag) return AXError::illegalArgument;
    desktop_.setMinimized(t.window, *flag);
    if (!*flag) desktop_.raiseWindow(t.window);
    return AXError::success;
  }
  if (attribute == Attr::kMain) {
    if (!flag) return AXError::illegalArgument;
    if (*flag) desktop_.raiseWindow(t.window);
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

// Spends time like a copy; the action is recorded before it is performed, whatever its outcome.
AXError SimAccessibility::performAction(AXElement e, const std::string& action) {
  if (!isProcessTrusted()) return AXError::apiDisabled;
  auto target = resolve(e);
  if (!target) return AXError::invalidElement;
  if (!answers(*target)) return AXError::cannotComplete;
  if (target->app->failingActions.contains(action)) return AXError::failure;
  desktop_.notePerformed(action + " " + describe(e));
  return perform(*target, action);
}

// Pressing the close button of a window that asks to save reports success and leaves the window
// open.
AXError SimAccessibility::perform(const Target& t, const std::string& action) {
  if (t.kind == Kind::pageElement) return desktop_.extensionsPage().performAction(t.element, action);
  if (t.kind == Kind::window && action == platform::AXAction::kRaise) {
    desktop_.raiseWindow(t.window);
    return AXError::success;
  }
  if (t.kind == Kind::closeButton && action == platform::AXAction::kPress) {
    const SimWindow* w = std::as_const(desktop_).window(t.window);
    if (w && w->asksToSave) return AXError::success;  // the press answered by a question to save
    desktop_.closeWindow(t.window);
    return AXError::success;
  }
  return AXError::actionUnsupported;
}

// Does not call answers(), so it costs no time and works even while the application is
// unresponsive; a window whose number is not readable fails.
AXError SimAccessibility::windowNumber(AXElement e, std::int64_t& number) {
  if (!isProcessTrusted()) return AXError::apiDisabled;
  const SimWindow* w = listedWindow(e);
  if (!w) return AXError::invalidElement;
  if (!w->numberReadable) return AXError::failure;
  number = w->number;
  return AXError::success;
}

// Takes only application elements. The Dock application does its own hit testing; for other
// applications, the first window in order that is listed, on screen and contains the point is
// returned, and noValue when none is.
AXError SimAccessibility::elementAtPosition(AXElement application, float x, float y, AXElement& element) {
  element = {};
  if (!isProcessTrusted()) return AXError::apiDisabled;
  auto target = resolve(application);
  if (!target || target->kind != Kind::application) return AXError::illegalArgument;
  if (!answers(*target)) return AXError::cannotComplete;
  const Point point{x, y};
  if (target->app->bundleID == SimDock::kBundleID) return desktop_.dock().elementAt(point, element);
  for (auto number : desktop_.windowOrderOf(target->app->pid)) {
    const SimWindow* w = std::as_const(desktop_).window(number);
    if (w->inAccessibility && desktop_.isOnScreen(*w) && w->bounds.contains(point)) {
      element = windowElement(number);
      return AXError::success;
    }
  }
  return AXError::noValue;
}

}  // namespace velvix::sim
