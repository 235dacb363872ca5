#pragma once
// The one settings store of the application. Every user setting is an observable member that is
// persisted under a defaults key of its own name; every assignment announces itself to the views
// (before the change) and to the rest of the process ("PreferencesChanged", after it is stored).
// It also owns the launch-at-login switch, which lives in the login-item service. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/SettingsEnums.hpp"
#include "Support/Observers.hpp"
#include "Support/Setting.hpp"

namespace velvix {
namespace platform {
class LoginItems;
class NotificationCenter;
class UserDefaults;
}  // namespace platform

class Preferences final : public SettingStore {
 public:
  static constexpr const char* kDidOfferLaunchAtLoginKey = "didOfferLaunchAtLogin";
  static const std::vector<std::string>& builtInExcludedBundleIDs();

  Preferences(platform::UserDefaults& defaults, platform::NotificationCenter& notifications,
              platform::LoginItems& loginItems);
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

 private:
  // Declared before the settings so they are bound before the settings load through them.
  platform::UserDefaults& defaults_;
  platform::NotificationCenter& notifications_;
  platform::LoginItems& loginItems_;
  // What the store had to mend while loading, one line each, for the log.
  std::vector<std::string> loadProblems_;

 public:
  const std::vector<std::string>& loadProblems() const { return loadProblems_; }

  // Members in their declared order, which is also the load order. Each is persisted under the key
  // of its own name; its line here is the one place that names the key and the default the store
  // registers for it (a setting read as false when unset registers none).
  Setting<int> universalTabLimit = limit("universalTabLimit", 10, 100);
  Setting<int> perWindowTabLimit = limit("perWindowTabLimit", 5, 50);
  Setting<bool> includePrivateTabs = flag("includePrivateTabs", false);
  Setting<HotkeyMode> hotkeyMode = choice("hotkeyMode", HotkeyMode::commandTab);
  Setting<GlassStyle> hudGlassStyle = choice("hudGlassStyle", GlassStyle::appKit);
  Setting<bool> switcherEnabled = flag("switcherEnabled", true);
  Setting<bool> hasCompletedOnboarding = flag("hasCompletedOnboarding", false);
  Setting<bool> showThumbnails = flag("showThumbnails", true);
  Setting<HUDSizePreset> hudSizePreset = choice("hudSizePreset", HUDSizePreset::comfortable);
  Setting<std::vector<std::string>> excludedBundleIDs = exclusions("excludedBundleIDs");
  Setting<bool> debugLogging = flag("debugLogging", false);
  Setting<bool> micMuteHotkeyEnabled = flag("micMuteHotkeyEnabled", true);
  Setting<bool> terminalEditingKeysEnabled = flag("terminalEditingKeysEnabled", true);
  Setting<bool> terminalLineJumpEnabled = flag("terminalLineJumpEnabled", true);
  Setting<bool> terminalLineDeleteEnabled = flag("terminalLineDeleteEnabled", true);
  Setting<bool> terminalUndoRedoEnabled = flag("terminalUndoRedoEnabled", true);
  Setting<bool> terminalCharSelectEnabled = flag("terminalCharSelectEnabled", true);
  Setting<bool> terminalWordSelectEnabled = flag("terminalWordSelectEnabled", true);
  Setting<bool> terminalLineSelectEnabled = flag("terminalLineSelectEnabled", false);
  Setting<bool> terminalCutEnabled = flag("terminalCutEnabled", true);
  Setting<bool> terminalMouseSelectEnabled = flag("terminalMouseSelectEnabled", true);
  Setting<bool> terminalShellIntegrationAllowed = flag("terminalShellIntegrationAllowed", false);
  Setting<bool> terminalShellIntegrationAsked = flag("terminalShellIntegrationAsked", false);
  Setting<bool> vscodeTerminalKeysAllowed = unregisteredFlag("vscodeTerminalKeysAllowed");
  Setting<bool> vscodeTerminalKeysAsked = unregisteredFlag("vscodeTerminalKeysAsked");
  Setting<bool> vscodeTabsEnabled = unregisteredFlag("vscodeTabsEnabled");
  Setting<bool> dockPreviewsEnabled = flag("dockPreviewsEnabled", true);
  // Takes over the legacy Dock keys first (see migratingLegacyDockClickKeys).
  Setting<bool> dockClickActions = flag(migratingLegacyDockClickKeys("dockClickActions"), true);
  Setting<bool> dragTabsBetweenWindows = flag("dragTabsBetweenWindows", true);
  Setting<bool> chromeExtensionSeen = flag("chromeExtensionSeen", false);

  // Launch at login: reads what the login-item service reported; assigning it registers or
  // unregisters the application. A failed change springs back and leaves the error text.
  bool launchAtLogin() const { return launchAtLogin_; }
  void setLaunchAtLogin(bool enabled);
  const std::optional<std::string>& launchAtLoginError() const { return launchAtLoginError_; }

  // Told before any observable member changes, with the member's name.
  [[nodiscard]] Subscription observeWillChange(std::function<void(std::string_view member)> callback) {
    return willChange_.add(std::move(callback));
  }

  platform::UserDefaults& defaults() { return defaults_; }

 private:
  void willChange(const std::string& key) override { willChange_.notify(key); }
  void store(const std::string& key, nlohmann::json value) override;
  void setLaunchAtLoginError(std::optional<std::string> error);
  const char* migratingLegacyDockClickKeys(const char* key);
  // Each registers `fallback` as the key's default, then reads the stored value through it.
  Setting<bool> flag(const char* key, bool fallback);
  Setting<int> limit(const char* key, int fallback, int upper);  // clamped to 1...upper on load
  template <typename E>
  Setting<E> choice(const char* key, E fallback);
  Setting<std::vector<std::string>> exclusions(const char* key);  // the built-in list by default
  // A setting that reads false while unset, with no registered default.
  Setting<bool> unregisteredFlag(const char* key);
  void enableLaunchAtLoginOnFirstRun();

  std::optional<std::string> launchAtLoginError_;
  bool revertingLaunchAtLogin_ = false;
  bool launchAtLogin_ = false;
  ObserverList<std::string_view> willChange_;
};

// ---- the stored form of the settings' enumerations

template <typename E>
requires std::is_enum_v<E> nlohmann::json storedForm(E value) {
  return std::string(rawName(value));
}

}  // namespace velvix
