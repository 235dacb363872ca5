#pragma once
// The Accessibility facade of the simulated desktop. Elements are the desktop's applications,
// their windows and the windows' close buttons; setting "AXMinimized", "AXMain" and performing
// "AXRaise" or a close button's "AXPress" change the world. Every message costs the application's
// latency in virtual time, and an application that answers later than the element's messaging
// time-out (or not at all) costs that time-out and fails.

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Platform/Accessibility.hpp"

namespace velvix::sim {

class SimDesktop;
struct SimApp;
struct SimWindow;

class SimAccessibility final : public platform::Accessibility {
 public:
  // The platform's messaging time-out for elements that were given none.
  static constexpr double kDefaultMessagingTimeout = 6.0;

  explicit SimAccessibility(SimDesktop& desktop) : desktop_(desktop) {}

  bool isProcessTrusted() const override;
  platform::AXElement applicationElement(platform::Pid pid) override;
  platform::AXError setMessagingTimeout(platform::AXElement element, double seconds) override;
  platform::AXError copyAttribute(platform::AXElement element, const std::string& attribute,
                                  platform::AXValue& value) override;
  platform::AXError setAttribute(platform::AXElement element, const std::string& attribute,
                                 const platform::AXValue& value) override;
  // A terminal's text area answers "AXStringForRange".
  platform::AXError copyParameterizedAttribute(platform::AXElement element, const std::string& attribute,
                                               const platform::AXValue& parameter,
                                               platform::AXValue& value) override;
  platform::AXError performAction(platform::AXElement element, const std::string& action) override;
  platform::AXError windowNumber(platform::AXElement element, std::int64_t& number) override;
  // The Dock answers with its icons (SimDock); other applications with their front window there.
  platform::AXError elementAtPosition(platform::AXElement application, float x, float y,
                                      platform::AXElement& element) override;

  // The element of a window, as its application lists it.
  static platform::AXElement windowElement(std::int64_t number);

 private:
  enum class Kind { application, window, closeButton, dockElement, pageElement, scrollArea, textArea };
  struct Target {
    Kind kind;
    const SimApp* app = nullptr;
    std::int64_t window = 0;
    platform::AXElement element{};
    // The window (of a window, close button or text element), found once for the whole message.
    const SimWindow* windowState = nullptr;
  };
  std::optional<Target> resolve(platform::AXElement element);
  // The window of a window element Accessibility lists, found without its application: what the
  // questions about a window's time-out and number need.
  const SimWindow* listedWindow(platform::AXElement element) const;
  // Charges one message to the target's application; false when it did not answer in time.
  bool answers(const Target& target, double extraLatency = 0);
  std::optional<double> ownTimeout(const Target& target) const;
  // The window that has the application's focus, front normal window first.
  std::optional<std::int64_t> focusedWindow(const SimApp& app) const;
  platform::AXError copyText(const Target& target, const std::string& attribute, platform::AXValue& value);
  platform::AXError copy(const Target& target, const std::string& attribute, platform::AXValue& value);
  platform::AXError copyWindow(const SimWindow& window, const std::string& attribute,
                               platform::AXValue& value);
  platform::AXError set(const Target& target, const std::string& attribute, const platform::AXValue& value);
  platform::AXError perform(const Target& target, const std::string& action);

  SimDesktop& desktop_;
  // The messaging time-outs given to elements, looked up at every message. A window's is kept by
  // its number, which the desktop hands out in sequence from a small start: every listing of an
  // application's windows gives each of them one, and an array of them costs no node each.
  // Below zero: none given.
  std::vector<double> windowTimeouts_;
  std::unordered_map<std::uint64_t, double> timeouts_;  // the other elements' time-outs
  // Each application's Accessibility windows, as listed at a revision of the desktop.
  struct Listed {
    std::optional<std::uint64_t> revision;
    std::vector<platform::AXElement> windows;
  };
  std::unordered_map<platform::Pid, Listed> windowsOf_;
  // The kinds of element in `timeouts_` (a bit for each kind, kinds sharing a bit past 63): the
  // others skip that lookup.
  std::uint64_t kindsWithTimeouts_ = 0;
};

}  // namespace velvix::sim
