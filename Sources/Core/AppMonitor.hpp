#pragma once
// Keeps the inventory in step with what the user does outside the switcher: follows application
// activation, deactivation and termination, polls the front window of the frontmost ordinary
// application and the front tab of the frontmost browser once a second, reconciles tabs every
// 12 s, and asks for pictures of the windows the user leaves. Main thread only; writes no log.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Core/WindowList.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Workspace.hpp"
#include "Support/AliveToken.hpp"
#include "Support/Browser.hpp"
#include "Support/LateBound.hpp"

namespace velvix {

class AXWindowBridge;
class AppleScriptBridge;
class BrowserBridge;
class ChordSnapshot;
class MRUManager;
class PermissionsService;
class Preferences;
class RunningApps;
class ThumbnailStore;
namespace platform {
class InputState;
}

class AppMonitor {
 public:
  static constexpr double kReconcileInterval = 12.0;
  static constexpr double kPollInterval = 1.0;
  static constexpr double kIdleStopsTabWork = 300.0;
  static constexpr double kSuppressionAfterActivation = 1.0;

  // What the monitor watches, what it asks, and the inventory and pictures it keeps up to date.
  struct Collaborators {
    platform::Workspace& workspace;  // activations, terminations and the frontmost application
    const WindowList& windowList;
    AXWindowBridge& ax;                 // Safari's window titles
    const platform::InputState& input;  // how long the user has been idle
    RunningApps& runningApps;           // which browsers run
    BrowserBridge& browserBridge;       // which browsers' extensions report their tabs
    AppleScriptBridge& appleScripts;    // the tabs of the browsers without a live extension
    PermissionsService& permissions;    // whether the browsers may be scripted
    const Preferences& preferences;
    // What the monitor records into; built after the monitor, whose front window it asks about.
    const LateBound<MRUManager>& mru;
    ThumbnailStore& thumbnails;
    platform::MainLoop& loop;
  };

  explicit AppMonitor(const Collaborators& collaborators);

  void start();

  // The switcher's chord opened or closed: while one is open the monitor records nothing and its
  // passes wait, so the list the user is choosing from stays as it was ranked.
  void chordBegan() { chordActive_ = true; }
  void chordEnded() { chordActive_ = false; }
  bool isChordActive() const { return chordActive_; }
  // The activator brought something forward: the activation notification that causes, and the
  // front window's poll, must not be recorded as the user's own for kSuppressionAfterActivation.
  // Another application than `target` brought forward meanwhile is the person's own doing: it is
  // recorded once the hold ends, if it is still in front.
  void suppressAutoTrackingAfterActivation(std::optional<platform::Pid> target = std::nullopt);
  // The front tab was asked for through Apple Events less than `seconds` ago (a chord's start
  // asks again only when it was not).
  bool tabSnapshotTakenWithin(double seconds) const;

  // Seconds since the user's last input of any kind.
  double userIdleSeconds() const;
  void snapshotCurrentTab(const platform::RunningApplication& app, bool backdated);
  // A chord's start: the front window is told from what the start read of the platform.
  void captureFrontmostForChord(const ChordSnapshot& chord);
  void recordFrontmostWindowNow(const ChordSnapshot& chord);
  // With `chord`, the front window is told from it instead of read now.
  bool frontWindowIsPrivate(platform::Pid pid, const ChordSnapshot* chord = nullptr) const;
  bool frontWindowShows(const std::string& tabItemID, Browser browser, platform::Pid pid,
                        const ChordSnapshot* chord = nullptr) const;

  // For tests and the status of the polls.
  std::optional<platform::Pid> windowFocusPollPID() const { return windowFocusPollPID_; }

 private:
  void didActivate(const platform::RunningApplication& app);
  void didDeactivate(const platform::RunningApplication& app);
  void didTerminate(const platform::RunningApplication& app);
  void reconcilePass();
  void restartWindowFocusPoll(const platform::RunningApplication& app);
  void restartFrontTabPoll(const platform::RunningApplication& app);
  void windowFocusTick(platform::Pid pid);
  void frontTabTick(const std::string& bundleID);
  void snapshotFrontTab(Browser browser, double date);
  void captureThumbnail(const platform::RunningApplication& app, bool allWindows, bool settled,
                        const ChordSnapshot* chord = nullptr);
  std::optional<WindowList::Info> frontWindow(platform::Pid pid, const ChordSnapshot* chord) const;
  void notePrivateFrontWindow(const platform::RunningApplication& app);
  bool isSuppressed() const;
  double now() const;

  platform::Workspace& workspace_;
  const WindowList& windowList_;
  AXWindowBridge& ax_;
  const platform::InputState& input_;
  RunningApps& runningApps_;
  BrowserBridge& browserBridge_;
  AppleScriptBridge& appleScripts_;
  PermissionsService& permissions_;
  const Preferences& preferences_;
  const LateBound<MRUManager>& mru_;
  ThumbnailStore& thumbnails_;
  platform::MainLoop& loop_;
  double autoTrackSuppressedUntil_ = 0;  // monotonic clock
  // An application the person brought forward while tracking was held back after a switch: it is
  // dated once the hold ends, if it is still in front.
  std::optional<platform::Pid> activatedWhileSuppressed_;
  platform::Timer holdEnds_;
  std::optional<platform::Pid> suppressedFor_;  // what the switcher brought forward
  // When a tab snapshot was last asked for through Apple Events (monotonic clock).
  double lastSnapshotAt_ = -1e9;
  bool chordActive_ = false;
  std::vector<platform::NotificationCenter::Observation> observers_;
  platform::Timer frontTabPoll_;
  std::optional<platform::Pid> frontTabPollPID_;
  platform::Timer windowFocusPoll_;
  std::optional<platform::Pid> windowFocusPollPID_;
  std::map<platform::Pid, std::int64_t> lastPolledWindowNumber_;
  platform::Timer reconcileTimer_;
  std::map<platform::Pid, std::set<std::int64_t>> privateBrowserWindows_;
  AliveToken alive_;
};

}  // namespace velvix
