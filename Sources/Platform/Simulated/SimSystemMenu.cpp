/*
 * Builds the simulated system's menu from the desktop's state. rebuild assembles the top-level
 * items from five helper methods, each returning a submenu, plus items for the event tap, sleep
 * and screen lock. The constructor rebuilds once and hooks willOpen so that every opening rebuilds
 * again, which means titles and check marks reflect the state at the moment the menu opens. Each
 * action captures the desktop by reference and changes it directly. The permission actions then
 * announce the change through the desktop's note calls.
 */
#include "Platform/Simulated/SimSystemMenu.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "Platform/Privacy.hpp"
#include "Platform/Simulated/SimAudioInput.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimInput.hpp"

namespace velvix::sim {

using platform::Menu;
using platform::MenuItem;

namespace {

// Builds a leaf item, unchecked unless told otherwise. Callers may set further fields, such as
// enabled, on the returned pointer.
std::shared_ptr<MenuItem> item(std::string title, std::function<void()> action, bool checked = false) {
  auto made = std::make_shared<MenuItem>();
  made->title = std::move(title);
  made->action = std::move(action);
  made->checked = checked;
  return made;
}

// A submenu of the menu.
std::shared_ptr<MenuItem> submenu(std::string title, std::vector<std::shared_ptr<MenuItem>> items) {
  auto made = std::make_shared<MenuItem>();
  // Copied here rather than moved, because the same title is moved into the submenu's own title
  // two lines down; the item and its menu carry the same title.
  made->title = title;
  made->submenu = std::make_shared<Menu>();
  made->submenu->title = std::move(title);
  made->submenu->items = std::move(items);
  return made;
}

// Falls back from name to bundle ID to "pid N", so an app with neither shows as, for example, "pid
// 412".
std::string nameOf(const SimApp& app) {
  return app.name.value_or(app.bundleID.value_or("pid " + std::to_string(app.pid)));
}

// The applications a person knows as such: not this program, the Dock or background agents.
bool isUserApplication(const SimApp& app, platform::Pid self) {
  // A missing bundle ID compares unequal to the Dock's, so a regular app without one still counts.
  return app.pid != self && app.activationPolicy == platform::ActivationPolicy::Regular &&
         app.bundleID != "com.apple.dock";
}

}  // namespace

SimSystemMenu::SimSystemMenu(SimDesktop& desktop) : desktop_(desktop), menu_(std::make_shared<Menu>()) {
  menu_->title = kTitle;
  // willOpen captures this, so the menu must not be opened after this SimSystemMenu is gone. The
  // first rebuild gives the menu its items before it is ever opened.
  menu_->willOpen = [this] { rebuild(); };
  rebuild();
}

void SimSystemMenu::rebuild() {
  SimDesktop& d = desktop_;
  // Replaces the whole item list, so nothing from the previous build survives. The actions hold
  // the desktop reference and read its live state, except where a helper copies a value at build
  // time.
  menu_->items = {permissions(), secureInput(), microphone(),
                  item("Disable the Event Tap (as for a Slow Tap)",
                       [&d] {
                         // Switches off every tap enabled at the moment of choosing, as the system
                         // does on a timeout, not only the taps that existed when the menu was
                         // built.
                         for (auto id : d.input().enabledTaps()) d.input().disableByTimeout(id);
                       }),
                  MenuItem::makeSeparator(),
                  // One item each that says what choosing it does next.
                  d.isAsleep() ? item("Wake", [&d] { d.wake(); }) : item("Sleep", [&d] { d.sleep(); }),
                  d.isScreenLocked() ? item("Unlock Screen", [&d] { d.unlockScreen(); })
                                     : item("Lock Screen", [&d] { d.lockScreen(); }),
                  MenuItem::makeSeparator(), applications(), spaces()};
}

std::shared_ptr<MenuItem> SimSystemMenu::permissions() {
  SimDesktop& d = desktop_;
  using Access = platform::ListenEventAccess;
  // Only granted counts as listening. Choosing Input Monitoring from denied or undetermined
  // therefore grants it, and choosing it from granted denies it.
  const bool listening = d.privacy.listenEvent == Access::granted;
  // A settings pane on the screen shows its switch as the permission now stands.
  std::vector<std::shared_ptr<MenuItem>> items{item(
                                                   "Accessibility",
                                                   [&d] {
                                                     d.accessibilityTrusted = !d.accessibilityTrusted;
                                                     d.noteChanged();
                                                     d.noteKeptStateChanged();
                                                   },
                                                   d.accessibilityTrusted),
                                               item(
                                                   "Input Monitoring",
                                                   [&d, listening] {
                                                     // Flips against the value captured at build time,
                                                     // which matches the desktop because the menu is
                                                     // rebuilt on each opening.
                                                     d.privacy.listenEvent =
                                                         listening ? Access::denied : Access::granted;
                                                     d.noteChanged();
                                                     d.noteKeptStateChanged();
                                                   },
                                                   listening),
                                               item(
                                                   "Screen Recording",
                                                   [&d] {
                                                     d.privacy.screenCapture = !d.privacy.screenCapture;
                                                     d.noteChanged();
                                                     d.noteKeptStateChanged();
                                                   },
                                                   d.privacy.screenCapture)};
  // One item per application that has an Automation decision; an application with no entry gets no
  // item.
  for (const auto& [bundleID, status] : d.privacy.automation) {
    const bool granted = status == platform::Privacy::kAutomationGranted;
    std::string name = bundleID;
    // Uses the installed application's name when one has this bundle ID (the last such if there
    // are several), and otherwise the bundle ID itself.
    for (const auto& installed : d.installed())
      if (installed.bundleID == bundleID) name = installed.name;
    items.push_back(item(
        "Automation of " + name,
        [&d, id = bundleID, granted] {
          // Any status other than granted, numeric ones included, counts as not granted, so
          // choosing it grants; a granted one becomes denied.
          d.privacy.automation[id] =
              granted ? platform::Privacy::kAutomationDenied : platform::Privacy::kAutomationGranted;
          d.noteKeptStateChanged();
        },
        granted));
  }
  return submenu("Permissions", std::move(items));
}

std::shared_ptr<MenuItem> SimSystemMenu::secureInput() {
  SimDesktop& d = desktop_;
  // Off is checked exactly when secure input is off; an application's item is checked only when it
  // is on and that application is the holder.
  const bool on = d.secureInput.enabled.load();
  std::vector<std::shared_ptr<MenuItem>> items{item(
      "Off",
      [&d] {
        d.secureInput.enabled = false;
        d.secureInput.holder.reset();
      },
      !on)};
  for (const SimApp* app : d.apps()) {
    // Only user applications are offered as holders; this program, the Dock and background agents
    // are left out.
    if (!isUserApplication(*app, d.selfPid())) continue;
    const platform::Pid pid = app->pid;
    items.push_back(item(
        "Held by " + nameOf(*app),
        [&d, pid] {
          // The holder is set before the flag turns on, whereas Off turns the flag off before
          // clearing the holder.
          d.secureInput.holder = pid;
          d.secureInput.enabled = true;
        },
        on && d.secureInput.holder == pid));
  }
  return submenu("Secure Input", std::move(items));
}

std::shared_ptr<MenuItem> SimSystemMenu::microphone() {
  SimDesktop& d = desktop_;
  SimAudioInput& input = d.microphone();
  // An unknown mute reads as not muted and an unknown volume as full. Either mute itself or a
  // volume at or below 0.0001 counts as muted.
  const bool muted = input.mute().value_or(false) || input.volume().value_or(1.0f) <= 0.0001f;
  auto state = item(muted ? "The Input Is Muted" : "The Input Is On", nullptr);
  // Disabled: this line only reports the state and cannot be chosen.
  state->enabled = false;
  // A copy of the pending change as it stood at build time; it is empty when nothing waits for the
  // quit.
  const auto once = d.microphoneOnceQuit;
  // Example: with once holding true, "Mute Once" clears it and "Unmute Once" sets it to false;
  // with once empty, each item sets its own value. The checks compare an optional with a bool, so
  // an empty once checks neither item.
  auto onceQuit = [&d, once](bool mute) {
    // Chosen again, the change waiting for the quit is called off.
    return
        [&d, once, mute] { d.microphoneOnceQuit = once == mute ? std::nullopt : std::optional<bool>(mute); };
  };
  // The mute-as-another-app action flips relative to the state read at build time: muted input
  // gets unmuted, and the reverse.
  return submenu("Microphone", {state, MenuItem::makeSeparator(),
                                item(muted ? "Unmute as Another App" : "Mute as Another App",
                                     [&input, muted] { input.changeAsAnotherApplication(!muted); }),
                                item("Mute Once Velvix Has Quit", onceQuit(true), once == true),
                                item("Unmute Once Velvix Has Quit", onceQuit(false), once == false)});
}

std::shared_ptr<MenuItem> SimSystemMenu::applications() {
  SimDesktop& d = desktop_;
  std::vector<std::shared_ptr<MenuItem>> items;
  std::set<std::string> listed;
  for (const auto& installed : d.installed()) {
    // When installed entries repeat a bundle ID, only the first produces an item.
    if (!listed.insert(installed.bundleID).second) continue;
    const SimApp* running = nullptr;
    // Terminated processes are ignored; if several live ones share the bundle ID, the last one
    // listed decides.
    for (const SimApp* app : d.apps())
      if (app->bundleID == installed.bundleID && !app->terminated) running = app;
    // A running app that is not a user application (this program, the Dock, a background agent)
    // gets no item at all, neither Quit nor Launch.
    if (running && !isUserApplication(*running, d.selfPid())) continue;
    if (running)
      items.push_back(item("Quit " + installed.name, [&d, pid = running->pid] { d.terminate(pid); }));
    else
      items.push_back(item("Launch " + installed.name, [&d, path = installed.path] { d.open(path, true); }));
  }
  return submenu("Applications", std::move(items));
}

std::shared_ptr<MenuItem> SimSystemMenu::spaces() {
  SimDesktop& d = desktop_;
  // Read without taking them for change: a change of the displays draws the whole screen again.
  const auto& displays = std::as_const(d).displays();
  std::vector<std::shared_ptr<MenuItem>> items;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const SimDisplay& display = displays[i];
    for (std::size_t n = 0; n < display.spaces.size(); ++n) {
      const std::uint64_t space = display.spaces[n];
      std::string title = "Space " + std::to_string(n + 1);
      // With one display a title reads "Space 2"; with two, the second display's first Space reads
      // "Display 2, Space 1".
      if (displays.size() > 1) title = "Display " + std::to_string(i + 1) + ", " + title;
      // Checked when this Space is the display's current one. The action captures the display's
      // index and the Space id, not a reference to the display.
      items.push_back(item(
          title, [&d, i, space] { d.moveToSpace(i, space); }, display.currentSpace == space));
    }
  }
  return submenu("Spaces", std::move(items));
}

}  // namespace velvix::sim
