/*
 * Keeps the status item's menu as shared MenuItem models and pushes icon and tool-tip changes to
 * the menu bar. The constructor makes the items whose state changes later, and install() puts them
 * with the fixed items into a menu and hands it to the menu bar. Before install(), updateIcon(),
 * setSecureInput() and showIcon() only change stored state. Each time the menu opens,
 * menuNeedsUpdate() reads the preference and tapEnabled to set the check mark, the warning line
 * and the icon. setSecureInput() reuses the remembered health and changes only the secure-input
 * parts.
 */
#include "UI/Panels/StatusItemController.hpp"

#include "Core/Preferences.hpp"
#include "Platform/Application.hpp"
#include "Platform/MenuBar.hpp"
#include "Support/UpdateChecker.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"
#include "UI/Settings/SettingsWindowController.hpp"

namespace velvix {

using platform::MenuItem;

namespace {

// Each call makes a new item; the controller keeps pointers only to those it changes later.
std::shared_ptr<MenuItem> item(std::string title, std::string key, std::function<void()> action) {
  auto made = std::make_shared<MenuItem>();
  made->title = std::move(title);
  made->keyEquivalent = std::move(key);
  made->action = std::move(action);
  return made;
}

platform::StatusImage imageFor(StatusItemController::Icon icon) {
  // healthy breaks out to the plain icon at the end, which is also what a value outside the three
  // would get.
  switch (icon) {
    case StatusItemController::Icon::warning:
      return {"exclamationmark.triangle", "Velvix \u2014 permissions needed"};
    case StatusItemController::Icon::secureInput:
      return {"lock", "Velvix \u2014 paused by secure input"};
    case StatusItemController::Icon::healthy:
      break;
  }
  return {"command", "Velvix"};
}

}  // namespace

StatusItemController::StatusItemController(platform::Application& application, platform::MenuBar& menuBar,
                                           Preferences& preferences, UpdateChecker& updateChecker,
                                           SettingsWindowController& settingsWindow,
                                           OnboardingWindowController& onboardingWindow)
    : application_(application),
      menuBar_(menuBar),
      preferences_(preferences),
      updateChecker_(updateChecker),
      settingsWindow_(settingsWindow),
      onboardingWindow_(onboardingWindow) {
  // Kept as members so later calls can change the check mark, hidden flag and title in place, on
  // the same objects the menu holds.
  enabledItem_ = item(kEnabledTitle, "", [this] { toggleEnabled(); });
  warningItem_ = item(kWarningTitle, "", [this] { openRegrant(); });
  warningSeparator_ = MenuItem::makeSeparator();
  // The notice has no action and is disabled; setSecureInput() gives it its title.
  secureInputItem_ = item("", "", {});
  secureInputSeparator_ = MenuItem::makeSeparator();
  // Until the tap reports secure input, the notice and its separator are not in the way.
  secureInputItem_->enabled = false;
  secureInputItem_->hidden = true;
  secureInputSeparator_->hidden = true;
}

std::string StatusItemController::secureInputDescription(const std::optional<std::string>& holder) {
  std::string text = "Paused: secure input is on";
  // With a holder, its name appears in parentheses before the dash; without one, the text goes
  // straight from "is on" to the dash.
  if (holder) text += " (" + *holder + ")";
  return text + " \u2014 macOS hides keystrokes while a password field has focus";
}

void StatusItemController::install() {
  // A second call does nothing.
  if (installed_) return;
  installed_ = true;
  menu_ = std::make_shared<platform::Menu>();
  menu_->willOpen = [this] { menuNeedsUpdate(); };
  // The warning line stays visible until the menu first opens and asks the tap.
  menu_->items = {warningItem_,
                  warningSeparator_,
                  secureInputItem_,
                  secureInputSeparator_,
                  enabledItem_,
                  MenuItem::makeSeparator(),
                  item(kSettingsTitle, ",", [this] { openSettings(); }),
                  item(kSetupTitle, "", [this] { openOnboarding(); }),
                  MenuItem::makeSeparator(),
                  item(kUpdatesTitle, "", [this] { checkForUpdates(); }),
                  item(kAboutTitle, "", [this] { openAbout(); }),
                  item(kQuitTitle, "q", [this] { quit(); })};
  menuBar_.installStatusItem(menu_);
  // installed_ is already set, so this reaches the menu bar, and it replaces whatever icon was
  // chosen before install().
  showIcon(Icon::healthy);
}

void StatusItemController::menuNeedsUpdate() {
  enabledItem_->checked = preferences_.switcherEnabled.get();
  // With no tapEnabled set, enabled is false, so the warning line shows and the icon turns to the
  // warning triangle.
  const bool enabled = tapEnabled && tapEnabled();
  warningItem_->hidden = enabled;
  warningSeparator_->hidden = enabled;
  updateIcon(enabled);
}

void StatusItemController::updateIcon(bool healthy) {
  lastHealthy_ = healthy;
  // Missing permissions win over secure input, which wins over healthy. lastHealthy_ keeps the
  // health so setSecureInput() can recompute the icon.
  showIcon(!healthy ? Icon::warning : secureInputOn_ ? Icon::secureInput : Icon::healthy);
  // The tool tip explains secure input even while the warning triangle hides the lock.
  toolTip_ = secureInputOn_ ? std::optional(secureInputDescription(secureInputHolder_)) : std::nullopt;
  // Before install() the tool tip is only stored.
  if (installed_) menuBar_.setStatusToolTip(toolTip_);
}

void StatusItemController::setSecureInput(bool on, std::optional<std::string> holder) {
  secureInputOn_ = on;
  secureInputHolder_ = std::move(holder);
  // The title is rewritten even when secure input goes off, while the item is hidden.
  secureInputItem_->title = secureInputDescription(secureInputHolder_);
  secureInputItem_->hidden = !on;
  secureInputSeparator_->hidden = !on;
  // Reuses the health from the last updateIcon() call, which is true until the first one.
  updateIcon(lastHealthy_);
}

void StatusItemController::showIcon(Icon icon) {
  icon_ = icon;
  if (installed_) menuBar_.setStatusImage(imageFor(icon));
}

void StatusItemController::toggleEnabled() {
  // The check mark follows at the next menu opening, when menuNeedsUpdate() reads the preference.
  preferences_.switcherEnabled.set(!preferences_.switcherEnabled.get());
}

void StatusItemController::openSettings() {
  settingsWindow_.show();
}

// The menu's own entry always walks through the whole set-up, even after it was completed.
void StatusItemController::openOnboarding() {
  onboardingWindow_.show(OnboardingMode::setup);
}

void StatusItemController::openRegrant() {
  const bool completed = preferences_.hasCompletedOnboarding.get();
  // Regrant only once onboarding has been completed; otherwise the full set-up runs.
  onboardingWindow_.show(completed ? OnboardingMode::regrant : OnboardingMode::setup);
}

void StatusItemController::checkForUpdates() {
  // The application is activated before the update check, as it is before the About panel below.
  application_.activate(true);
  updateChecker_.checkForUpdates();
}

void StatusItemController::openAbout() {
  application_.activate(true);
  application_.orderFrontStandardAboutPanel();
}

void StatusItemController::quit() {
  application_.terminate();
}

}  // namespace velvix
