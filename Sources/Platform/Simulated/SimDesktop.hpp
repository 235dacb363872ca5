#pragma once
// The simulated desktop: one world that owns every simulated application, window, display and
// Space, and the facades that implement the platform interfaces over it, so a window's number,
// title, bounds and minimized state agree whichever interface is asked. Everything happens on the
// main loop's clock; a blocking call (an Accessibility message) costs its latency in virtual time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/InputState.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Privacy.hpp"
#include "Platform/RGBAImage.hpp"
#include "Platform/Simulated/SimCodeSigning.hpp"
#include "Platform/Simulated/SimTextArea.hpp"
#include "Platform/Simulated/SimTitleBar.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

namespace velvix::sim {

class SimAccessibility;
class SimAccessibilityDisplay;
class SimDock;
class SimExtensionsPage;
class SimKeyboardLayout;
class SimPasteboard;
class SimURLOpener;
class SimSafariExtensionSettings;
class SimChromiumExtension;
class SimDesktopProcessTable;
class SimBundleReader;
class SimScreenCapture;
class SimScreens;
class SimSecureInputState;
class SimInputState;
class SimInput;
class SimAudioInput;
class SimBrowserExtensions;
class SimSymbolicHotKeys;
class SimSystemState;
class SimApplication;
class SimLauncher;
class SimLoginItems;
class SimPrivacy;
class SimWindowServer;
class SimWorkspace;
class SimScriptRunner;
class SimInProcessScripts;

// One simulated application process.
struct SimApp {
  platform::Pid pid = 0;
  std::optional<std::string> bundleID;
  std::optional<std::string> name;
  std::optional<std::string> bundlePath;
  platform::ActivationPolicy activationPolicy = platform::ActivationPolicy::Regular;
  bool terminated = false;
  bool hidden = false;
  bool finishedLaunching = true;
  // How it answers a force-terminate: quits after `quitDelay` seconds, or never.
  bool ignoresTermination = false;
  double quitDelay = 0.2;
  // Accessibility: each message costs `axLatency`; an unresponsive application answers nothing
  // and every message costs the element's whole messaging time-out.
  double axLatency = 0.001;
  bool axUnresponsive = false;
  std::set<std::string> failingAttributes;  // copy and set of these fail
  std::set<std::string> failingActions;
  // The desktop's revision when it was last handed out for change (kept by the desktop).
  std::uint64_t changedAt = 0;
};

struct AppSpec {
  std::string bundleID;
  std::string name;
  bool ignoresTermination = false;
  double quitDelay = 0.2;
  platform::ActivationPolicy activationPolicy = platform::ActivationPolicy::Regular;
  std::optional<platform::Pid> pid;  // made up when absent
};

// One tab of a simulated browser or terminal window.
struct SimTab {
  std::int64_t id = 0;  // the extension's tab id
  std::string title;
  std::string url;  // for a terminal tab: the tty of its shell
  std::optional<std::string> favIconURL;
  bool busy = false;  // a terminal tab running a command
};

// One simulated window.
struct SimWindow {
  // What the window list and Accessibility read of each of thousands of windows at every chord
  // lies together first.
  std::int64_t number = 0;
  platform::Pid owner = 0;
  int layer = 0;
  Rect bounds;
  double alpha = 1.0;
  bool minimized = false;
  bool inAccessibility = true;  // listed among its application's Accessibility windows
  bool numberReadable = true;   // the window-number query answers for it
  bool hasCloseButton = true;
  // Its document has unsaved changes: a press of its close button asks whether to save, and the
  // window stays open.
  bool asksToSave = false;
  std::optional<std::string> title;   // nothing: the window has no name at all
  std::vector<std::uint64_t> spaces;  // empty: shown on every Space
  // Browser and terminal windows: their tabs, the active one, and whether the window is private.
  std::vector<SimTab> tabs;
  std::size_t activeTab = 0;
  bool isPrivate = false;
  // The name scripts see, when it differs from the title (Safari's private windows carry a
  // suffix in their title that their script name lacks).
  std::optional<std::string> scriptName;
  // Screen capture: whether it is offered for capture, fails, and how its pictures look (a
  // transparent margin in points around the content, or nothing opaque at all).
  bool shareable = true;
  bool captureFails = false;
  double captureMargin = 0;
  bool transparentContent = false;
  // A terminal window's text, as Accessibility shows it (window > scroll area > text area).
  std::optional<SimTextArea> textArea;
  // A panel's own words, drawn in place of the placeholder lines of text.
  std::string message;
  // Where a zoomed window was before it was zoomed (the green button puts it back there).
  std::optional<Rect> unzoomedBounds;
  // A window of the system's settings: the privacy pane it shows (SimSystemSettings).
  std::string settingsPane;
  // The desktop's revision when it was last handed out for change, or moved in the stacking
  // order (kept by the desktop): while it stays, the window looks as it did.
  std::uint64_t changedAt = 0;
  // The same, but for moves in the stacking order: while it stays, a picture of the window alone
  // is as it was.
  std::uint64_t lookChangedAt = 0;
};

struct WindowSpec {
  std::optional<std::string> title = std::string("Untitled");
  Rect bounds{100, 100, 800, 600};
  int layer = 0;
  bool minimized = false;
  std::optional<std::uint64_t> space;  // default: the main display's current Space
  bool inAccessibility = true;
  bool numberReadable = true;
  bool hasCloseButton = true;
};

struct SimDisplay {
  std::uint32_t id = 1;
  Rect frame{0, 0, 1440, 900};  // top-left origin, global coordinates
  double backingScale = 2.0;
  std::uint64_t currentSpace = 1;
  std::vector<std::uint64_t> spaces{1};
};

// The privacy permissions of this program, and what their prompts did.
struct SimPrivacyState {
  platform::ListenEventAccess listenEvent = platform::ListenEventAccess::granted;
  bool screenCapture = true;
  // Automation status per target bundle; a bundle without an entry has not been decided yet.
  std::map<std::string, std::int32_t> automation;
  double automationLatency = 0.05;  // how long one Automation query takes
  int automationQueries = 0;
  // "accessibility", "listenEvent", "screenCapture", "automation:<bundle id>": prompts shown.
  std::vector<std::string> prompts;
};

// An application that is installed but need not be running.
struct InstalledApp {
  std::string bundleID;
  std::string name;
  std::string path;
  double launchTime = 0.5;  // from open to finished launching
};

// Secure event input, as a password field holds it. Whether it is on is asked from any thread.
struct SimSecureInput {
  std::atomic<bool> enabled{false};
  std::optional<platform::Pid> holder;  // main thread only
};

// Faults of the window server that tests switch on.
struct WindowServerFaults {
  bool windowListFails = false;
  std::vector<platform::WindowRow> extraRows;  // raw rows put in front of the real ones
  bool displaySpacesFail = false;
  std::set<std::int64_t> windowSpacesFail;
};

class SimDesktop {
 public:
  // `spendTime` advances the clock for time that passes inside a blocking call (virtual time in
  // tests); without it such time is not accounted.
  explicit SimDesktop(platform::MainLoop& loop, std::function<void(double)> spendTime = {});
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // ---- threads
  // The simulated desktop belongs to the main thread, except what the real platform lets any
  // thread ask: the process table (the applications and the extra processes: pids, names,
  // bundle paths, whether they ended), this program's pid, whether secure input is on, the
  // symbolic hot keys, the input state, event taps and keyboards. The rule for the process table:
  // it changes only on the main thread and only under `lockForChange()`; other threads read it
  // under `lockForReading()`; the main thread reads it without a lock. State added later that
  // other threads ask about follows the same rule, or is a lock-free atomic.
  [[nodiscard]] std::unique_lock<std::shared_mutex> lockForChange() const {
    return std::unique_lock(processTableMutex_);
  }
  [[nodiscard]] std::shared_lock<std::shared_mutex> lockForReading() const {
    return std::shared_lock(processTableMutex_);
  }

  platform::MainLoop& loop() { return loop_; }
  const platform::MainLoop& loop() const { return loop_; }
  void spend(double seconds) const {
    if (spendTime_ && seconds > 0) spendTime_(seconds);
  }

  // ---- changes, for what draws the desktop
  // Grows with every change the screen may show: each operation of the desktop that changes it,
  // and each mutable look at a window, an application, the displays or a Dock icon (whoever takes
  // one may write to it). What draws the desktop draws again when it moved, and looks at nothing
  // in between, however many windows there are.
  std::uint64_t revision() const { return revision_.load(std::memory_order_relaxed); }
  void noteChanged();
  // `changed` runs at every change, on the main thread, inside the change: it should only mark
  // work for later. The watch lasts while the returned handle lives.
  [[nodiscard]] std::shared_ptr<void> watchChanges(std::function<void()> changed);
  // What changed after revision `since`, so that what draws the desktop looks again at only that:
  // the windows and applications handed out for change or changed (a window raised, added or
  // closed among them), whether the Dock changed, or that anything may have (the displays or
  // their Spaces changed, or the changes since then are no longer kept). Changes that touch
  // neither (the frontmost application, the menu bar) are told by the revision alone.
  struct Changes {
    bool everything = false;
    bool dock = false;
    std::vector<std::int64_t> windows;  // in the order of their changes, repeats possible
    std::vector<platform::Pid> apps;
  };
  Changes changesSince(std::uint64_t since) const;
  // The Dock's icons, their badges or its tiles changed, or the icon it names.
  void noteDockChanged();

  // ---- processes and applications
  platform::Pid launch(const AppSpec& spec);
  // Registers this program itself as a running application of the desktop.
  // `pid`: the id to run under (the program's real one) unless a simulated process has it.
  platform::Pid launchSelf(const std::string& bundleID, const std::string& name = "Velvix",
                           std::optional<platform::Pid> pid = std::nullopt);
  // The process ends: its windows go away.
  void terminate(platform::Pid pid);
  SimApp* app(platform::Pid pid);
  const SimApp* app(platform::Pid pid) const;
  std::vector<const SimApp*> apps() const;  // running ones, by pid
  // The running ones with that bundle id, by pid, found in a hashed index of the bundle id each
  // launched with (one whose bundle id was changed afterwards is found under neither).
  std::vector<const SimApp*> apps(const std::string& bundleID) const;
  platform::Pid selfPid() const { return selfPid_; }
  std::optional<platform::Pid> frontmostPid() const { return frontmost_; }
  // Makes the application frontmost and brings its front window to the front of the screen.
  void activate(platform::Pid pid);
  // The application resigns the front; nothing is frontmost until the next activation.
  void deactivate(platform::Pid pid);

  // ---- installed applications
  void install(const InstalledApp& app) { installed_.push_back(app); }
  const std::vector<InstalledApp>& installed() const { return installed_; }
  // Opens an installed application: it runs at once and finishes launching after its launch time.
  std::optional<platform::Pid> open(const std::string& path, bool activates);

  // ---- sleep and the lock screen
  // The system hands a session back from sleep or the lock screen with its event taps switched
  // off, quietly: an application that wants its tap must switch it on again when told of the wake
  // or the unlock. A wake without a sleep, or an unlock without a lock, does nothing.
  void sleep();
  void wake();
  void lockScreen();
  void unlockScreen();
  bool isAsleep() const { return asleep_; }
  bool isScreenLocked() const { return screenLocked_; }
  // Whether the user's session is in front: not while the machine sleeps or its screen is locked,
  // when the session sees no input and shows nothing (the screen is dark, or the lock screen's).
  bool sessionInFront() const { return !asleep_ && !screenLocked_; }

  // ---- windows, front to back
  std::int64_t addWindow(platform::Pid owner, const WindowSpec& spec = {});
  SimWindow* window(std::int64_t number);
  const SimWindow* window(std::int64_t number) const { return indexed(number); }
  const std::vector<std::int64_t>& stackingOrder() const { return stack_; }
  std::vector<std::int64_t> windowsOf(platform::Pid pid) const;  // front to back
  // The same, without a copy: valid until a window of the desktop is added, closed or raised.
  const std::vector<std::int64_t>& windowOrderOf(platform::Pid pid) const;
  // The revision at which a window of the process was last handed out for change, added, closed
  // or moved in its order (0 when none ever was).
  std::uint64_t windowsChangedAt(platform::Pid pid) const;
  void raiseWindow(std::int64_t number);  // to the front of the screen
  void setMinimized(std::int64_t number, bool minimized);
  void closeWindow(std::int64_t number);
  // What a click does on the desktop: a Dock icon activates its application (a minimized
  // window's tile brings the window back), a window comes to the front with its application, and
  // a button of its title bar acts on it.
  void clickAt(Point point);
  // A title-bar button pressed: the red one closes the window, the yellow one minimises it, the
  // green one zooms it to fill the screen's visible area, or back to where it was.
  void pressTitleButton(std::int64_t number, SimTitleBar::Button button);
  // The program's own windows are its to close and minimise, as it does its key window's: true
  // when it took the press on `number`'s button (set by whoever shows those windows).
  std::function<bool(std::int64_t number, SimTitleBar::Button button)> ownTitleButton;
  // Command-W in an application that has the command: its front window closes, or that window's
  // active tab where it has tabs (a browser's, a terminal's).
  void performClose(platform::Pid pid);
  // The left button on a terminal's text, as the terminal takes it: a press starts a highlight
  // there (a second click highlights the word, a third the line), a drag stretches it along the
  // line, the release ends it. Where a point of a window's text lies is told by `textOffsetAt`
  // (a UTF-16 offset into the text area's text; nothing outside its text), installed by what draws
  // the windows.
  void selectText(const platform::InputEvent& event);
  std::function<std::optional<std::int64_t>(const SimWindow& window, Point at)> textOffsetAt;
  bool isOnScreen(const SimWindow& window) const;

  // ---- tabs (the window's title follows its active tab)
  std::int64_t addTab(std::int64_t window, SimTab tab, bool activate = true);
  void activateTab(std::int64_t window, std::size_t index);
  void closeTab(std::int64_t window, std::size_t index);
  // Moves the tab at `index` of window `from` to place `toIndex` of window `to` (the same or
  // another window of its application; a window it leaves without tabs closes), as a browser's
  // tab move does: the other tabs keep their active one. The place it took, or nothing when there
  // is no such tab or window.
  std::optional<std::size_t> moveTab(std::int64_t from, std::size_t index, std::int64_t to,
                                     std::size_t toIndex);

  // ---- Apple Events scripts: how long a run takes, and applications whose scripts fail or hang
  double scriptLatency = 0.05;
  std::set<std::string> failingScripts;  // bundle ids
  std::set<std::string> hangingScripts;  // bundle ids: killed at the time limit
  int scriptRuns = 0;

  // ---- displays and Spaces
  // Displays come and go through these, which tell applications that the screens changed, as the
  // system does; `displays()` is for their Spaces.
  // A display connected, given its frame and Spaces.
  void addDisplay(SimDisplay display);
  // The display with this id disconnected, as the window server takes it: windows whose middle is
  // left on no display, and the windows of its Spaces, move onto the main display (the first,
  // which holds the menu bar and is never taken away), and so does the pointer. False when there
  // is no such display or it is the main one.
  bool removeDisplay(std::uint32_t id);
  // Every display replaced at once (a desktop loaded from its description, a test's setting).
  void setDisplays(std::vector<SimDisplay> displays);
  std::vector<SimDisplay>& displays() {
    noteEverythingChanged();
    return displays_;
  }
  const std::vector<SimDisplay>& displays() const { return displays_; }
  void switchSpace(std::size_t display, std::uint64_t space);
  // A person moves to another Space (Mission Control, Control-arrow): it comes forward, and the
  // application of its front window is activated, as the system does.
  void moveToSpace(std::size_t display, std::uint64_t space);
  // Activating an application whose front window lies on another Space brings that Space forward,
  // as the system does.
  void switchToSpaceOf(platform::Pid pid);

  // ---- screen capture
  double captureLatency = 0.02;
  bool shareableContentFails = false;
  int screenshotsTaken = 0;
  // A still of the window at the requested size, with its transparent margin, or nothing when
  // the window is gone. Drawn by `windowPainter` (the renderer the desktop's window draws its
  // windows with) when one is installed, else in a flat colour of the window.
  // A window that has not changed since its last still at that size gives that still again,
  // the same pixels in the same memory: the program takes a window's still each time it comes to
  // the front, and drawing it anew was a good part of a chord.
  std::optional<RGBAImage> renderWindow(std::int64_t number, int width, int height) const;
  // Draws window `number` at width × height pixels, its content inset by `margin` pixels.
  std::function<std::optional<RGBAImage>(std::int64_t number, int width, int height, int margin)>
      windowPainter;

  // Draws the icon of an application bundle from its name, the `ordinal`-th bundle asked for (so
  // icons asked for side by side, as the Dock's, differ in colour). Installed by the window that
  // shows the desktop; without it icons are flat squares.
  std::function<RGBAImage(const std::string& name, int ordinal)> iconArt;

  // ---- the pointer (global top-left coordinates)
  Point pointer() const { return pointer_; }
  // Moves the pointer, telling whoever watches it as the system's mouse-moved events would. Onto
  // another Dock icon it is a change of the screen, where the Dock names the icon.
  void movePointer(Point at);
  std::function<void(Point)> pointerMoved;

  // ---- input: when the user last produced each kind of event (monotonic clock)
  void noteInput(platform::InputEventType type) { lastInputAt_[static_cast<int>(type)] = loop_.uptime(); }
  double lastInputAt(platform::InputEventType type) const { return lastInputAt_[static_cast<int>(type)]; }
  // Every kind of event happened `seconds` ago.
  void setIdle(double seconds) {
    for (double& t : lastInputAt_) t = loop_.uptime() - seconds;
  }

  // ---- platform state
  bool accessibilityTrusted = true;
  SimSecureInput secureInput;
  std::set<platform::Pid> refusesActivation;  // applications that ignore activation requests
  SimPrivacyState privacy;
  // Where the terminals' shells find a mouse highlight the program hands them to replace, and the
  // home folder whose ~/.zshrc they start with (none: they load nothing of it).
  std::string shellHandoffFile;
  std::string shellHome;
  std::vector<std::string> openedURLs;
  std::vector<std::vector<std::string>> revealedInFileViewer;  // each selection the file manager showed
  WindowServerFaults windowServerFaults;
  // Accessibility actions performed, as "<action> <element>" lines, for tests: the latest
  // kPerformedActionsKept, as every switch performs some and a day's use must not pile them up.
  static constexpr std::size_t kPerformedActionsKept = 256;
  std::deque<std::string> performedActions;
  void notePerformed(std::string action) {
    performedActions.push_back(std::move(action));
    if (performedActions.size() > kPerformedActionsKept) performedActions.pop_front();
  }
  // The signature of Velvix itself: unsigned, as a build on this machine is, unless a test signs it.
  SimCodeSigning codeSigning;

  // ---- facades
  SimWorkspace& workspace() { return *workspace_; }
  SimLoginItems& loginItems() { return *loginItems_; }
  SimWindowServer& windowServer() { return *windowServer_; }
  SimAccessibility& accessibility() { return *accessibility_; }
  SimPrivacy& privacyService() { return *privacy_; }
  SimApplication& application() { return *application_; }
  SimLauncher& launcher() { return *launcher_; }
  SimDesktopProcessTable& processes() { return *processes_; }
  SimScriptRunner& scripts() { return *scripts_; }
  SimInProcessScripts& inProcessScripts() { return *inProcessScripts_; }
  // The bundles of the desktop's applications (every launched application has one).
  SimBundleReader& bundles() { return *bundles_; }
  SimScreens& screens() { return *screens_; }
  SimScreenCapture& screenCapture() { return *screenCapture_; }
  SimSecureInputState& secureInputState() { return *secureInputState_; }
  SimInputState& inputState() { return *inputState_; }
  // The keyboard and mouse pipeline, event taps and hot keys.
  SimInput& input() { return *input_; }
  const SimInput& input() const { return *input_; }
  SimSymbolicHotKeys& symbolicHotKeys() { return *symbolicHotKeys_; }
  SimAudioInput& microphone() { return *microphone_; }
  platform::NotificationCenter& workspaceNotifications() { return workspaceNotifications_; }
  // The Dock (its process runs once started) and the user's accessibility display options.
  SimDock& dock();
  const SimDock* dockIfMade() const { return dock_.get(); }
  SimAccessibilityDisplay& accessibilityDisplay();
  // The clipboard, the keyboard layout, opening addresses, and the simulated Chromium's
  // extensions page (made on first use).
  SimPasteboard& pasteboard();
  SimKeyboardLayout& keyboardLayout();
  SimURLOpener& urlOpener();
  SimSafariExtensionSettings& safariExtensionSettings();
  SimExtensionsPage& extensionsPage();
  SimExtensionsPage* extensionsPageIfMade() const { return extensionsPage_.get(); }
  // The extensions the browsers loaded, which each runs at its starts (made on first use).
  SimBrowserExtensions& browserExtensions();
  // The extension the browser `browser` runs connects: the relay program `relayProgram` runs as
  // the browser's child, and the extension talks through it until the browser quits or the
  // application closes the connection. Gives the relay's process id and the application's end of
  // the connection (a socket the caller owns); nothing when no socket could be made. A new
  // connection ends the one the browser's extension had before.
  struct ExtensionConnection {
    platform::Pid relay = 0;
    int fd = -1;
  };
  std::optional<ExtensionConnection> startExtension(platform::Pid browser, const std::string& browserName,
                                                    const std::string& relayProgram);
  // The relay the browser ran for the extension ends: its connection closes.
  void endExtension(platform::Pid browser);
  // The browser's extension answers nothing for `seconds`.
  void stallExtension(platform::Pid browser, double seconds);
  // Called after a running extension wrote to its connection or closed it. A world whose main loop
  // runs in virtual time waits there until the program's socket thread has taken that in, so the
  // reports reach the program at a virtual time that does not depend on how the threads ran.
  std::function<void()> extensionTraffic;

  // Process activities begun and not yet ended (their reasons), for tests.
  std::vector<std::string> activeActivities() const;

  // ---- the microphone as other applications change it (the Simulated System menu)
  // A change of the microphone another application makes once this program has quit, which the
  // next run finds: true mutes it, false unmutes it; nothing when none waits.
  std::optional<bool> microphoneOnceQuit;
  // This program has quit (its terminate path has run): what waited for that happens now.
  void noteProgramQuit();

  // ---- what the system keeps across runs of the program (SimSystemState lists it)
  // Keeps it in `folder` from now on, taking what the folder holds; `report` is told of each
  // file that could not be read or written, once.
  void keepStateIn(const std::string& folder, std::function<void(const std::string&)> report);
  // Something the system keeps changed (a permission, a login item, a loaded extension): written
  // at once where it is kept. Main thread.
  void noteKeptStateChanged();

 private:
  friend class SimWorkspace;

  platform::MainLoop& loop_;
  std::function<void(double)> spendTime_;
  std::atomic<std::uint64_t> revision_{0};
  std::vector<std::weak_ptr<std::function<void()>>> watchers_;
  // The windows and applications changed, at the revision of their last change, oldest first.
  // Only the latest are kept: a reader from before `changesKeptFrom_` looks at everything.
  struct Touch {
    std::uint64_t revision = 0;
    std::int64_t id = 0;  // a window's number, or an application's pid
    bool isApp = false;
  };
  std::vector<Touch> touches_;
  std::uint64_t changesKeptFrom_ = 0;
  std::uint64_t everythingChangedAt_ = 0;
  std::uint64_t dockChangedAt_ = 0;
  void noteWindowChanged(SimWindow& window, bool lookChanged = true);
  void noteWindowClosed(std::int64_t number, platform::Pid owner);
  void noteAppChanged(SimApp& app);
  void noteEverythingChanged();
  void keep(Touch touch);
  mutable std::shared_mutex processTableMutex_;
  std::map<platform::Pid, std::unique_ptr<SimApp>> apps_;  // entries are never removed
  // Hashed indexes of apps_, changed with it under the same lock: a large desktop is asked about
  // thousands of its processes at a chord's start. By pid, and by the bundle id each application
  // launched with, in pid order (a lookup checks the live bundle id and whether it still runs).
  std::unordered_map<platform::Pid, SimApp*> appsByPid_;
  std::unordered_map<std::string, std::vector<SimApp*>> appsByBundle_;
  void indexApp(SimApp& app);
  platform::Pid nextPid_ = 501;
  std::atomic<platform::Pid> selfPid_{0};
  std::optional<platform::Pid> frontmost_;
  std::map<std::int64_t, SimWindow> windows_;
  // An index of windows_ by number less kFirstWindowNumber, changed with it: every Accessibility
  // question about a window, and every row of the window list, looks its window up by number.
  // Numbers are handed out in sequence and never again, so the index is an array; a closed
  // window leaves an empty slot, one pointer for each window the desktop ever had.
  std::vector<SimWindow*> windowsByNumber_;
  SimWindow* indexed(std::int64_t number) const {
    // Unsigned, a number below the first is past the end too.
    const auto slot = static_cast<std::uint64_t>(number) - static_cast<std::uint64_t>(kFirstWindowNumber);
    return slot < windowsByNumber_.size() ? windowsByNumber_[slot] : nullptr;
  }
  std::unordered_map<platform::Pid, std::uint64_t> windowsChangedAt_;  // by owner
  std::vector<std::int64_t> stack_;
  // Each application's windows, front to back as in stack_: an application's windows are asked
  // for at every Accessibility question about its windows, and are found without a walk of all.
  std::unordered_map<platform::Pid, std::vector<std::int64_t>> stackOf_;
  static constexpr std::int64_t kFirstWindowNumber = 100;
  std::int64_t nextWindowNumber_ = kFirstWindowNumber;
  std::vector<SimDisplay> displays_{SimDisplay{}};
  std::vector<InstalledApp> installed_;
  std::vector<platform::Timer> pendingQuits_;
  platform::NotificationCenter workspaceNotifications_;
  std::shared_ptr<std::vector<std::string>> activities_;
  std::unique_ptr<SimWorkspace> workspace_;
  std::unique_ptr<SimLoginItems> loginItems_;
  std::unique_ptr<SimWindowServer> windowServer_;
  std::unique_ptr<SimAccessibility> accessibility_;
  std::unique_ptr<SimPrivacy> privacy_;
  std::unique_ptr<SimApplication> application_;
  std::unique_ptr<SimLauncher> launcher_;
  std::unique_ptr<SimDesktopProcessTable> processes_;
  std::unique_ptr<SimScriptRunner> scripts_;
  std::unique_ptr<SimInProcessScripts> inProcessScripts_;
  std::unique_ptr<SimBundleReader> bundles_;
  Point pointer_{720, 450};
  std::unique_ptr<SimScreens> screens_;
  std::unique_ptr<SimScreenCapture> screenCapture_;
  std::unique_ptr<SimSecureInputState> secureInputState_;
  std::unique_ptr<SimInputState> inputState_;
  std::unique_ptr<SimInput> input_;
  std::unique_ptr<SimSymbolicHotKeys> symbolicHotKeys_;
  std::unique_ptr<SimAudioInput> microphone_;
  struct TextDrag {
    std::int64_t window = 0;
    std::int64_t anchor = 0;
    platform::AXRange line;
  };
  std::optional<TextDrag> textDrag_;
  bool asleep_ = false;
  bool screenLocked_ = false;
  double lastInputAt_[6] = {};
  std::unique_ptr<SimDock> dock_;
  std::unique_ptr<SimAccessibilityDisplay> accessibilityDisplay_;
  std::unique_ptr<SimPasteboard> pasteboard_;
  std::unique_ptr<SimKeyboardLayout> keyboardLayout_;
  std::unique_ptr<SimURLOpener> urlOpener_;
  std::unique_ptr<SimSafariExtensionSettings> safariExtensionSettings_;
  std::unique_ptr<SimExtensionsPage> extensionsPage_;
  std::unique_ptr<SimBrowserExtensions> browserExtensions_;
  std::unique_ptr<SimSystemState> keptState_;
  // The last still drawn of each window, and what it was drawn from; a few dozen at most (they
  // are mostly the very pictures the program keeps).
  struct Still {
    int width = 0, height = 0;
    std::uint64_t windowLookChangedAt = 0, appChangedAt = 0;
    bool switchOn = false;
    RGBAImage picture;
    std::uint64_t usedAt = 0;  // the count of stills asked for when it was last given
    std::size_t bytes() const {
      return static_cast<std::size_t>(picture.pixelWidth()) * picture.pixelHeight() *
             RGBAImage::kBytesPerPixel;
    }
  };
  static constexpr std::size_t kKeptStills = 32;
  static constexpr std::size_t kKeptStillBytes = std::size_t{8} << 20;
  void keepStill(std::int64_t number, Still still, const RGBAImage& picture) const;
  mutable std::unordered_map<std::int64_t, Still> stills_;
  mutable std::size_t stillBytes_ = 0;
  mutable std::uint64_t stillUses_ = 0;
  std::vector<std::unique_ptr<SimChromiumExtension>> extensions_;
  // Workspace notifications go out at the loop's next turn, as the real ones do.
  void postWorkspace(const char* name, const SimApp& app);
  std::int64_t nextTabID_ = 1;
};

}  // namespace velvix::sim
