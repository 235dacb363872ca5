#include "Core/Preferences.hpp"

#include <algorithm>

#include "Platform/LoginItems.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/ProcessLog.hpp"

namespace velvix {
namespace {

using Json = nlohmann::json;

int loadClamped(const platform::UserDefaults& d, const std::string& key, int upper) {
  return static_cast<int>(std::clamp<std::int64_t>(d.integer(key), 1, upper));
}

template <typename E>
E loadEnum(const platform::UserDefaults& d, const std::string& key, E fallback) {
  auto text = d.string(key);
  if (!text) return fallback;
  return fromRaw<E>(*text).value_or(fallback);
}

// The user's own privacy list is never swapped for the built-in one because of a stray entry: the
// names in it stay, anything that is not a name goes (and is noted).
std::vector<std::string> loadExclusions(const platform::UserDefaults& d, const std::string& key,
                                        std::vector<std::string>& problems) {
  const auto stored = d.object(key);
  if (!stored || !stored->is_array()) return Preferences::builtInExcludedBundleIDs();
  std::vector<std::string> ids;
  std::size_t dropped = 0;
  for (const auto& element : *stored) {
    if (element.is_string())
      ids.push_back(element.get<std::string>());
    else
      ++dropped;
  }
  if (dropped > 0)
    problems.push_back("settings: " + key + " holds " + std::to_string(dropped) +
                       " entries that are not bundle identifiers; kept the " + std::to_string(ids.size()) +
                       " that are and ignored the rest");
  return ids;
}

}  // namespace

const std::vector<std::string>& Preferences::builtInExcludedBundleIDs() {
  static const std::vector<std::string> ids{
      "com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
      "org.keepassxc.keepassxc", "com.lastpass.LastPass",      "com.apple.keychainaccess",
      "com.apple.Passwords",
  };
  return ids;
}

Preferences::Preferences(platform::UserDefaults& defaults, platform::NotificationCenter& notifications,
                         platform::LoginItems& loginItems)
    : defaults_(defaults), notifications_(notifications), loginItems_(loginItems) {
  launchAtLogin_ = loginItems_.mainAppStatus() == platform::LoginItemStatus::Enabled;
  enableLaunchAtLoginOnFirstRun();
}

Setting<bool> Preferences::flag(const char* key, bool fallback) {
  defaults_.registerDefaults(Json{{key, fallback}});
  return {*this, key, defaults_.boolean(key)};
}

Setting<int> Preferences::limit(const char* key, int fallback, int upper) {
  defaults_.registerDefaults(Json{{key, fallback}});
  return {*this, key, loadClamped(defaults_, key, upper)};
}

template <typename E>
Setting<E> Preferences::choice(const char* key, E fallback) {
  defaults_.registerDefaults(Json{{key, storedForm(fallback)}});
  return {*this, key, loadEnum(defaults_, key, fallback)};
}

Setting<std::vector<std::string>> Preferences::exclusions(const char* key) {
  defaults_.registerDefaults(Json{{key, builtInExcludedBundleIDs()}});
  return {*this, key, loadExclusions(defaults_, key, loadProblems_)};
}

Setting<bool> Preferences::unregisteredFlag(const char* key) {
  return {*this, key, defaults_.boolean(key)};
}

// The first legacy key found decides, and only when the user never stored the setting's own key
// (the registered default does not count); either way the legacy key goes. Hands the key on, so
// that the setting's line names it once.
const char* Preferences::migratingLegacyDockClickKeys(const char* key) {
  platform::UserDefaults& d = defaults_;
  for (const char* legacy : {"dockClickFocusesRecent", "dockClickMinimize"}) {
    if (!d.hasUserValue(legacy)) continue;
    if (!d.hasUserValue(key)) d.set(key, d.boolean(legacy));
    d.remove(legacy);
  }
  return key;
}

void Preferences::store(const std::string& key, Json value) {
  defaults_.set(key, std::move(value));
  notifications_.post(kChangedNotification);
}

void Preferences::enableLaunchAtLoginOnFirstRun() {
  if (defaults_.boolean(kDidOfferLaunchAtLoginKey)) return;
  // Offered once per user account, whether or not the registration works.
  defaults_.set(kDidOfferLaunchAtLoginKey, true);
  if (hasCompletedOnboarding.get()) return;
  if (loginItems_.mainAppStatus() == platform::LoginItemStatus::Enabled) return;
  if (auto error = loginItems_.registerMainApp()) {
    processLog("First-run launch-at-login registration failed: " + error->description);
    return;
  }
  revertingLaunchAtLogin_ = true;
  setLaunchAtLogin(true);
  revertingLaunchAtLogin_ = false;
}

void Preferences::setLaunchAtLogin(bool enabled) {
  willChange_.notify("launchAtLogin");
  const bool old = launchAtLogin_;
  launchAtLogin_ = enabled;
  if (revertingLaunchAtLogin_ || enabled == old) return;
  auto error = enabled ? loginItems_.registerMainApp() : loginItems_.unregisterMainApp();
  if (!error) {
    setLaunchAtLoginError(std::nullopt);
    return;
  }
  processLog("Launch-at-login change failed: " + error->description);
  setLaunchAtLoginError(error->localizedDescription);
  // Spring the switch back without trying the login-item service again.
  revertingLaunchAtLogin_ = true;
  setLaunchAtLogin(old);
  revertingLaunchAtLogin_ = false;
}

void Preferences::setLaunchAtLoginError(std::optional<std::string> error) {
  willChange_.notify("launchAtLoginError");
  launchAtLoginError_ = std::move(error);
}

}  // namespace velvix
