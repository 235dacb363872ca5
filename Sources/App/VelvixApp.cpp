#include "App/VelvixApp.hpp"

#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "App/AboutPanel.hpp"
#include "App/DesktopPlatform.hpp"
#include "App/ProgramProcessTable.hpp"
#include "App/RealChromiumMirror.hpp"
#include "Bridge/AXWindowBridge.hpp"
#include "Bridge/AppleScriptBridge.hpp"
#include "Bridge/BrowserBridge.hpp"
#include "Bridge/SafariScriptHost.hpp"
#include "Core/Activator.hpp"
#include "Core/AppMonitor.hpp"
#include "Core/BadgeStore.hpp"
#include "Core/Closer.hpp"
#include "Core/DockController.hpp"
#include "Core/FaviconStore.hpp"
#include "Core/MRUManager.hpp"
#include "Core/MicMute.hpp"
#include "Core/Preferences.hpp"
#include "Core/TabMover.hpp"
#include "Core/ThumbnailStore.hpp"
#include "Core/WindowList.hpp"
#include "Input/EventTap.hpp"
#include "Input/SystemSwitcherShortcut.hpp"
#include "Input/TerminalEditingKeys.hpp"
#include "Input/TerminalMouseSelection.hpp"
#include "Platform/Linux/Files.hpp"
#include "Platform/Linux/FolderResources.hpp"
#include "Platform/Linux/InstanceLock.hpp"
#include "Platform/Linux/JsonFileDefaults.hpp"
#include "Platform/Linux/LinuxQuarantine.hpp"
#include "Platform/Linux/SerialQueue.hpp"
#include "Platform/Linux/ThreadBackgroundTimers.hpp"
#include "Platform/Linux/UnixMessagePorts.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/LetteredIcon.hpp"
#include "Platform/Qt/QtHttpClient.hpp"
#include "Platform/Qt/QtImageDecoder.hpp"
#include "Platform/Qt/SimDesktopPicture.hpp"
#include "Platform/Qt/SimWindowPainter.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "Platform/Simulated/SimAccessibility.hpp"
#include "Platform/Simulated/SimAccessibilityDisplay.hpp"
#include "Platform/Simulated/SimApplication.hpp"
#include "Platform/Simulated/SimAudioInput.hpp"
#include "Platform/Simulated/SimBrowserExtensions.hpp"
#include "Platform/Simulated/SimBundleReader.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimDesktopProcessTable.hpp"
#include "Platform/Simulated/SimInProcessScripts.hpp"
#include "Platform/Simulated/SimInput.hpp"
#include "Platform/Simulated/SimInputState.hpp"
#include "Platform/Simulated/SimKeyboardLayout.hpp"
#include "Platform/Simulated/SimLauncher.hpp"
#include "Platform/Simulated/SimLoginItems.hpp"
#include "Platform/Simulated/SimMenuBar.hpp"
#include "Platform/Simulated/SimPasteboard.hpp"
#include "Platform/Simulated/SimPrivacy.hpp"
#include "Platform/Simulated/SimSafariExtensionSettings.hpp"
#include "Platform/Simulated/SimScreenCapture.hpp"
#include "Platform/Simulated/SimScreens.hpp"
#include "Platform/Simulated/SimScriptRunner.hpp"
#include "Platform/Simulated/SimSecureInputState.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"
#include "Platform/Simulated/SimSystemState.hpp"
#include "Platform/Simulated/SimURLOpener.hpp"
#include "Platform/Simulated/SimUpdater.hpp"
#include "Platform/Simulated/SimWeb.hpp"
#include "Platform/Simulated/SimWindowServer.hpp"
#include "Platform/Simulated/SimWorkspace.hpp"
#include "Support/AppIcon.hpp"
#include "Support/AppIdentity.hpp"
#include "Support/BuildInfo.hpp"
#include "Support/ChromeHostInstaller.hpp"
#include "Support/DebugLog.hpp"
#include "Support/FileWork.hpp"
#include "Support/GiveUp.hpp"
#include "Support/HealthMonitor.hpp"
#include "Support/InputLock.hpp"
#include "Support/LateBound.hpp"
#include "Support/PermissionsService.hpp"
#include "Support/ProcessLog.hpp"
#include "Support/RunningApps.hpp"
#include "Support/SupportFolder.hpp"
#include "Support/TerminalIntegrationInstaller.hpp"
#include "Support/UpdateChecker.hpp"
#include "Support/VSCodeExtensionInstaller.hpp"
#include "Support/VSCodeKeybindingsInstaller.hpp"
#include "UI/Onboarding/ChromeSetupPresenter.hpp"
#include "UI/Onboarding/OnboardingWindowController.hpp"
#include "UI/Panels/DockPreviewPanel.hpp"
#include "UI/Panels/MicFeedbackHUD.hpp"
#include "UI/Panels/WindowPeekPanel.hpp"
#include "UI/Settings/SettingsWindowController.hpp"

namespace velvix {

namespace {

// A part a test world may put in place of the program's own: the given one, or the one built here.
template <typename T>
T& givenOr(T* given, const std::unique_ptr<T>& own) {
  return given ? *given : *own;
}

// The program's site icons: those of the simulated browsers' pages come from the simulation, those
// of real pages from the web (the program runs inside a Qt application).
std::unique_ptr<platform::HttpClient> programWeb(sim::SimDesktop& desktop) {
  auto web =
      std::make_unique<sim::SimWeb>(desktop.loop(), std::make_unique<qt::QtHttpClient>(desktop.loop()));
  web->serveSiteIcons(desktop, &qt::LetteredIcon::siteIconFile);
  return web;
}

void processLogLine(const std::string& line) {
  processLog(line);
}

// The settings file's problems: said on standard error at once and, since the file is read and
// written before the logs exist and after they are gone, in the health log while it is there (the
// ones said before it was, when it comes). The writer reports from its own thread.
class SettingsProblems {
 public:
  void operator()(const std::string& line) {
    processLog(line);
    std::lock_guard lock(mutex_);
    if (log_) {
      log_->health(line);
    } else {
      early_.push_back(line);
    }
  }
  // Holds the health log for as long as it lives.
  class Attached {
   public:
    Attached(SettingsProblems& problems, DebugLog& log) : problems_(problems) {
      std::lock_guard lock(problems_.mutex_);
      problems_.log_ = &log;
      for (const auto& line : problems_.early_) log.health(line);
      problems_.early_.clear();
    }
    ~Attached() {
      std::lock_guard lock(problems_.mutex_);
      problems_.log_ = nullptr;
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

   private:
    SettingsProblems& problems_;
  };

 private:
  std::mutex mutex_;
  DebugLog* log_ = nullptr;  // under mutex_
  std::vector<std::string> early_;
};

// What a relay of ours runs: the copy the host installer puts in the support folder (the one the
// browsers' manifests name), the relay the application carries, and the build's own beside the
// program (the same one, unless a test world gives the application other resources).
std::vector<std::filesystem::path> relayPrograms(const std::filesystem::path& home,
                                                 const platform::AppResources& resources) {
  const char* name = ChromeHostInstaller::kRelayName;
  std::vector<std::filesystem::path> programs{SupportFolder::path(home) / name};
  for (const auto& relay : {resources.path(name), platform::FolderResources::besideProgram().path(name)})
    if (relay) programs.push_back(*relay);
  return programs;
}

// What Safari's extension handler runs in here: the host program beside the application (and in
// the resources a test world gives it). No other process may send to the handler's message port.
std::vector<std::filesystem::path> safariHandlerHosts(const platform::AppResources& resources) {
  const std::string name(portchannel::kHandlerHostProgram);
  std::vector<std::filesystem::path> programs;
  for (const auto& host : {resources.path(name), platform::FolderResources::besideProgram().path(name)})
    if (host) programs.push_back(*host);
  return programs;
}

// What the terminal and editor installers are built from: the root hands its parts over as it
// builds them, a test the table of a world already built.
struct InstallerParts {
  platform::Application& application;
  platform::NotificationCenter& notifications;
  platform::MainLoop& loop;
  DebugLog& log;
  FileWork& fileWork;
  Preferences& preferences;
  const std::filesystem::path& home;
};

InstallerParts installerParts(Services& services) {
  return {*services.application, *services.notifications, *services.loop, *services.log,
          *services.fileWork,    *services.preferences,   services.home};
}

TerminalIntegrationInstaller::Collaborators terminalIntegrationFrom(const InstallerParts& parts,
                                                                    ConsentQuestion::Turns& turns) {
  Preferences& p = parts.preferences;
  return {.application = parts.application,
          .notifications = parts.notifications,
          .loop = parts.loop,
          .log = parts.log,
          .consentTurns = turns,
          .fileWork = parts.fileWork,
          .settings = {.terminalEditingKeysEnabled = p.terminalEditingKeysEnabled,
                       .terminalCharSelectEnabled = p.terminalCharSelectEnabled,
                       .terminalMouseSelectEnabled = p.terminalMouseSelectEnabled,
                       .terminalLineDeleteEnabled = p.terminalLineDeleteEnabled,
                       .terminalShellIntegrationAllowed = p.terminalShellIntegrationAllowed,
                       .terminalShellIntegrationAsked = p.terminalShellIntegrationAsked,
                       .hasCompletedOnboarding = p.hasCompletedOnboarding},
          .home = parts.home};
}

VSCodeKeybindingsInstaller::Collaborators vscodeKeybindingsFrom(const InstallerParts& parts,
                                                                ConsentQuestion::Turns& turns) {
  Preferences& p = parts.preferences;
  return {.application = parts.application,
          .notifications = parts.notifications,
          .loop = parts.loop,
          .log = parts.log,
          .consentTurns = turns,
          .fileWork = parts.fileWork,
          .settings = {.terminalEditingKeysEnabled = p.terminalEditingKeysEnabled,
                       .vscodeTerminalKeysAllowed = p.vscodeTerminalKeysAllowed,
                       .vscodeTerminalKeysAsked = p.vscodeTerminalKeysAsked,
                       .hasCompletedOnboarding = p.hasCompletedOnboarding,
                       .terminalLineJumpEnabled = p.terminalLineJumpEnabled,
                       .terminalLineDeleteEnabled = p.terminalLineDeleteEnabled,
                       .terminalUndoRedoEnabled = p.terminalUndoRedoEnabled,
                       .terminalCutEnabled = p.terminalCutEnabled,
                       .terminalWordSelectEnabled = p.terminalWordSelectEnabled,
                       .terminalLineSelectEnabled = p.terminalLineSelectEnabled},
          .home = parts.home};
}

}  // namespace

// Everything the root owns, in construction order (destroyed in reverse): the one place that
// says what is built from what. A constructor is handed only parts declared above its own; where
// two parts use each other, the one built first is handed a handle of `later` instead, which
// connect() binds once every part exists. The table of services is filled after that, so no
// constructor finds an address in it that is not built yet.
struct VelvixApp::Parts {
  Parts(sim::SimDesktop& d, VelvixAppOptions o, Services& s, std::function<InputLock*()> inputLock)
      : desktop(d), options(std::move(o)), inputLock(std::move(inputLock)) {
    connect();
    fill(s);
  }

  sim::SimDesktop& desktop;
  const VelvixAppOptions options;
  // The running event tap, which can hold the user's input; none before the delegate exists.
  const std::function<InputLock*()> inputLock;
  // Where slow work leaves the main loop: the options' queues, else a thread each.
  platform::SerialQueueMaker serialQueues() const {
    if (options.serialQueues) return options.serialQueues;
    return [](const std::string& label) -> std::unique_ptr<platform::TaskQueue> {
      return std::make_unique<platform::SerialQueue>(label);
    };
  }
  std::unique_ptr<platform::TaskQueue> serialQueue(const std::string& label) const {
    return serialQueues()(label);
  }
  // The parts that a part built before them uses while they use it too: that one is handed the
  // handle, which connect() binds once every part exists.
  struct Later {
    LateBound<MRUManager> mru{"the inventory (MRUManager)"};
    LateBound<TabMover> tabMover{"the tab mover (TabMover)"};
    LateBound<AppleScriptBridge> appleScripts{"the Apple Events bridge (AppleScriptBridge)"};
    LateBound<OnboardingWindowController> onboardingWindow{"the set-up window (OnboardingWindowController)"};
  } later;
  // Filled by the window onto the desktop once it exists; the panels and windows read it as they
  // place themselves.
  platform::ScreenPlacementSlot placement;

  // The platform parts a test may swap: each the one the options give, or the program's own.
  platform::WindowServer& windowServer =
      options.windowServer ? *options.windowServer : desktop.windowServer();
  platform::Accessibility& accessibility =
      options.accessibility ? *options.accessibility : desktop.accessibility();
  platform::Workspace& workspace = options.workspace ? *options.workspace : desktop.workspace();
  platform::BundleReader& bundles = options.bundles ? *options.bundles : desktop.bundles();
  // Shared with the settings file's writer, which a quit may leave to a disk that does not answer.
  const std::shared_ptr<SettingsProblems> settingsProblems = std::make_shared<SettingsProblems>();
  std::unique_ptr<platform::UserDefaults> ownSettings =
      options.settings ? nullptr
                       : std::make_unique<platform::JsonFileDefaults>(
                             settingsFile(options.home),
                             [problems = settingsProblems](const std::string& line) { (*problems)(line); });
  platform::UserDefaults& defaults = givenOr(options.settings, ownSettings);
  // Relays started by real browsers connect to the socket: their lineage is real.
  std::unique_ptr<platform::ProcessTable> ownProcesses =
      options.processes
          ? nullptr
          : std::make_unique<ProgramProcessTable>(desktop.processes(), options.simulatedSocketPeers);
  platform::ProcessTable& processes = givenOr(options.processes, ownProcesses);
  std::unique_ptr<platform::BackgroundTimers> ownTimers =
      options.backgroundTimers ? nullptr : std::make_unique<platform::ThreadBackgroundTimers>();
  platform::BackgroundTimers& backgroundTimers = givenOr(options.backgroundTimers, ownTimers);
  // The Safari handler's message port is real: a socket in a private folder of the support folder.
  std::unique_ptr<platform::MessagePorts> ownMessagePorts =
      options.messagePorts
          ? nullptr
          : std::make_unique<platform::UnixMessagePorts>(
                desktop.loop(), portchannel::portsFolder(options.home.string()), &processLogLine);
  platform::MessagePorts& messagePorts = givenOr(options.messagePorts, ownMessagePorts);
  std::unique_ptr<platform::Quarantine> ownQuarantine =
      options.quarantine ? nullptr : std::make_unique<platform::LinuxQuarantine>();
  platform::Quarantine& quarantine = givenOr(options.quarantine, ownQuarantine);
  std::unique_ptr<platform::HttpClient> ownHttp = options.http ? nullptr : programWeb(desktop);
  platform::HttpClient& http = givenOr(options.http, ownHttp);
  std::unique_ptr<platform::ImageDecoder> ownImageDecoder =
      options.imageDecoder ? nullptr : std::make_unique<qt::QtImageDecoder>();
  platform::ImageDecoder& imageDecoder = givenOr(options.imageDecoder, ownImageDecoder);
  platform::FolderResources resources = options.resources.empty()
                                            ? platform::FolderResources::besideProgram()
                                            : platform::FolderResources(options.resources);
  platform::NotificationCenter notifications;
  qt::SimDesktopPicture desktopPicture{desktop};  // what glass panels blur
  sim::SimMenuBar menuBar{[&desktop = desktop] { desktop.noteChanged(); }};
  sim::SimUpdater updaterFramework{desktop.loop()};  // no update framework on Linux

  // The services, each after every part its constructor is handed.
  DebugLog log{SupportFolder::path(options.home), defaults, desktop.loop()};
  const SettingsProblems::Attached settingsProblemsToHealthLog{*settingsProblems, log};
  AXWindowBridge ax{accessibility, desktop.loop()};
  WindowList windowList{windowServer, workspace, ax};
  RunningApps runningApps{workspace, desktop.processes()};
  Preferences preferences{defaults, notifications, desktop.loginItems()};
  platform::Launcher& launcher = options.launcher ? *options.launcher : desktop.launcher();
  PermissionsService permissions{desktop.privacyService(),
                                 defaults,
                                 desktop.application(),
                                 workspace,
                                 runningApps,
                                 launcher,
                                 desktop.loop()};
  SafariScriptHost safariHost{workspace, runningApps, desktop.loop(), log, desktop.inProcessScripts()};
  ThumbnailStore thumbnails{{.workspace = workspace,
                             .windowList = windowList,
                             .screenCapture = desktop.screenCapture(),
                             .screens = desktop.screens(),
                             .privacy = desktop.privacyService(),
                             .secureInput = desktop.secureInputState(),
                             .preferences = preferences,
                             .mru = later.mru,
                             .notifications = notifications,
                             .loop = desktop.loop(),
                             .log = log}};
  BrowserBridge browserBridge{{.home = options.home,
                               .relayPrograms = relayPrograms(options.home, resources),
                               .safariHandlerHosts = safariHandlerHosts(resources),
                               .messagePorts = messagePorts,
                               .processes = processes,
                               .workspace = workspace,
                               .bundles = bundles,
                               .runningApps = runningApps,
                               .preferences = preferences,
                               .mru = later.mru,
                               .tabMover = later.tabMover,
                               .appleScripts = later.appleScripts,
                               .notifications = notifications,
                               .loop = desktop.loop(),
                               .log = log,
                               .serialQueues = serialQueues()}};
  AppleScriptBridge appleScripts{{.scriptRunner = desktop.scripts(),
                                  .safariHost = safariHost,
                                  .workspace = workspace,
                                  .runningApps = runningApps,
                                  .ax = ax,
                                  .permissions = permissions,
                                  .browserBridge = browserBridge,
                                  .mru = later.mru,
                                  .loop = desktop.loop(),
                                  .log = log}};
  AppIcon appIcons{workspace, bundles};
  MicMute micMute{desktop.microphone(), defaults, serialQueue("velvix.mic-toggle")};
  UpdateChecker updateChecker{updaterFramework};
  AppMonitor appMonitor{{.workspace = workspace,
                         .windowList = windowList,
                         .ax = ax,
                         .input = desktop.inputState(),
                         .runningApps = runningApps,
                         .browserBridge = browserBridge,
                         .appleScripts = appleScripts,
                         .permissions = permissions,
                         .preferences = preferences,
                         .mru = later.mru,
                         .thumbnails = thumbnails,
                         .loop = desktop.loop()}};
  MRUManager mru{{
      .loop = desktop.loop(),
      .workspace = workspace,
      .processes = processes,
      .notifications = notifications,
      .log = log,
      .preferences = preferences,
      .windowList = windowList,
      .ax = ax,
      .runningApps = runningApps,
      .thumbnails = thumbnails,
      .browserBridge = browserBridge,
      .appleScripts = appleScripts,
      .permissions = permissions,
      .appMonitor = appMonitor,
  }};
  Activator activator{{.workspace = workspace,
                       .runningApps = runningApps,
                       .windowList = windowList,
                       .ax = ax,
                       .application = desktop.application(),
                       .browserBridge = browserBridge,
                       .appleScripts = appleScripts,
                       .input = desktop.inputState(),
                       .mru = mru,
                       .appMonitor = appMonitor,
                       .loop = desktop.loop(),
                       .log = log}};
  Closer closer{workspace, runningApps, ax, windowList, browserBridge, appleScripts, log};
  TabMover tabMover{browserBridge, log, desktop.loop()};
  RealChromiumMirror realChromium{{.desktop = desktop,
                                   .notifications = notifications,
                                   .browserBridge = browserBridge,
                                   .mru = mru,
                                   .runningApps = runningApps,
                                   .processes = processes,
                                   .loop = desktop.loop(),
                                   .log = log,
                                   .placement = placement}};
  ChromeHostInstaller hostInstaller{resources, workspace,   quarantine, desktop.pasteboard(),
                                    log,       options.home};
  SystemSwitcherShortcut systemSwitcherShortcut{desktop.symbolicHotKeys(), desktop.loop(), log};
  HealthMonitor healthMonitor{{
      .loop = desktop.loop(),
      .backgroundTimers = backgroundTimers,
      .input = desktop.inputState(),
      .secureInput = desktop.secureInputState(),
      .symbolicHotKeys = desktop.symbolicHotKeys(),
      .eventTaps = desktop.input(),
      .processes = processes,
      .keyboards = desktop.input(),
      .workspace = workspace,
      .log = log,
      .home = options.home,
  }};
  BadgeStore badges{accessibility, bundles, workspace, appMonitor, preferences, desktop.loop()};
  FaviconStore favicons{http, imageDecoder};
  // The Dock controller's panels, which outlive it.
  DockPreviewPanel dockCards{desktop.loop(), desktop.screens(), desktop.accessibilityDisplay(), placement};
  WindowPeekPanel windowPeek{desktop.loop(), desktop.screens(), placement};
  DockController dock{{.workspace = workspace,
                       .accessibility = accessibility,
                       .screens = desktop.screens(),
                       .bundles = bundles,
                       .screenCapture = desktop.screenCapture(),
                       .input = desktop.inputState(),
                       .notifications = notifications,
                       .defaults = defaults,
                       .loop = desktop.loop(),
                       .ax = ax,
                       .windowList = windowList,
                       .runningApps = runningApps,
                       .appMonitor = appMonitor,
                       .mru = mru,
                       .thumbnails = thumbnails,
                       .appIcons = appIcons,
                       .preferences = preferences,
                       .log = log},
                      dockCards,
                      windowPeek};
  TerminalMouseSelection mouseSelection{accessibility, desktop.input(), workspace, log, options.home};
  TerminalEditingKeys terminalKeys{preferences, workspace, accessibility, mouseSelection, desktop.loop()};
  MicFeedbackHUD micHUD{desktop.loop(), desktop.screens(), desktop.accessibilityDisplay(), &desktopPicture,
                        placement};
  std::unique_ptr<platform::InstanceLock> instanceLock =
      options.singleInstanceLock ? std::make_unique<platform::InstanceLock>(
                                       SupportFolder::path(options.home) / platform::InstanceLock::kFileName)
                                 : nullptr;
  // The installers' consent questions take turns, and wait while the set-up window is open or a
  // chord is.
  ConsentQuestion::Turns consentTurns{desktop.loop(),
                                      [this] { return later.onboardingWindow->window() != nullptr; },
                                      [this] { return appMonitor.isChordActive(); }};
  // The installers' work on the user's files, away from the main loop.
  FileWork fileWork{desktop.loop(), serialQueue(FileWork::kQueueLabel)};
  // What both installers are built from.
  const InstallerParts forInstallers{desktop.application(), notifications, desktop.loop(), log, fileWork,
                                     preferences,           options.home};
  TerminalIntegrationInstaller terminalIntegration{terminalIntegrationFrom(forInstallers, consentTurns)};
  VSCodeKeybindingsInstaller vscodeKeybindings{vscodeKeybindingsFrom(forInstallers, consentTurns)};
  VSCodeExtensionInstaller vscodeExtension{
      resources, preferences.vscodeTabsEnabled, notifications, desktop.loop(), log, fileWork, options.home};
  ChromeSetupPresenter chromeSetup{
      {
          .workspace = workspace,
          .accessibility = accessibility,
          .urlOpener = desktop.urlOpener(),
          .pasteboard = desktop.pasteboard(),
          .eventTaps = desktop.input(),
          .keyboardLayout = desktop.keyboardLayout(),
          .loop = desktop.loop(),
          .runningApps = runningApps,
          .hostInstaller = hostInstaller,
          .log = log,
          .isExtensionConnected =
              [this](Browser browser) { return browserBridge.isChromiumConnected(browser); },
      },
      desktop.screens(),
      desktop.loop(),
      placement,
      inputLock};
  OnboardingWindowController onboardingWindow{{
      .application = desktop.application(),
      .workspace = workspace,
      .mru = mru,
      .screens = desktop.screens(),
      .accessibilityDisplay = desktop.accessibilityDisplay(),
      .screenPlacement = placement,
      .preferences = preferences,
      .vscodeKeybindings = vscodeKeybindings,
      .terminalIntegration = terminalIntegration,
      .steps = {.permissions = permissions,
                .privacy = desktop.privacyService(),
                .runningApps = runningApps,
                .browserBridge = browserBridge,
                .preferences = preferences,
                .loop = desktop.loop(),
                .chromeSetup = chromeSetup,
                .safariExtensionSettings = desktop.safariExtensionSettings()},
  }};
  SettingsWindowController settingsWindow{{
      .application = desktop.application(),
      .mru = mru,
      .screens = desktop.screens(),
      .screenPlacement = placement,
      .settings = {.loop = desktop.loop(),
                   .notifications = notifications,
                   .preferences = preferences,
                   .privacy = desktop.privacyService(),
                   .permissions = permissions,
                   .workspace = workspace,
                   .runningApps = runningApps,
                   .browserBridge = browserBridge,
                   .thumbnails = thumbnails,
                   .accessibilityDisplay = desktop.accessibilityDisplay(),
                   .resources = resources,
                   .hostInstaller = hostInstaller,
                   .chromeSetup = chromeSetup,
                   .safariExtensionSettings = desktop.safariExtensionSettings(),
                   .onboardingWindow = onboardingWindow,
                   .vscodeExtension = vscodeExtension,
                   .vscodeKeybindings = vscodeKeybindings,
                   .terminalIntegration = terminalIntegration},
  }};
  // The simulated browsers' extensions reach the bridge as the real one does through its relay:
  // this program is their native host.
  struct ExtensionHost {
    sim::SimBrowserExtensions& extensions;
    ~ExtensionHost() { extensions.connect = nullptr; }
  };
  const ExtensionHost extensionHost = hostExtensions();

  ExtensionHost hostExtensions() {
    sim::SimBrowserExtensions& extensions = desktop.browserExtensions();
    extensions.connect = [this](platform::Pid browser) { return connectExtension(browser); };
    return {extensions};
  }

  bool connectExtension(platform::Pid pid) {
    const sim::SimApp* app = std::as_const(desktop).app(pid);
    const auto browser = app && app->bundleID ? browsers::fromBundleID(*app->bundleID) : std::nullopt;
    if (!browser || !browsers::isChromiumFamily(*browser)) return false;
    const auto relay = SupportFolder::path(options.home) / ChromeHostInstaller::kRelayName;
    const auto connection =
        desktop.startExtension(pid, std::string(browsers::rawValue(*browser)), relay.string());
    if (!connection) {
      log.log("simulated extension: no socket could be made for it");
      return false;
    }
    if (!browserBridge.adopt(connection->fd, connection->relay)) {
      log.log("simulated extension: the Chrome socket is not running");
      return false;
    }
    return true;
  }

  // Binds the handles of `later`, once every part exists.
  void connect() {
    later.mru.bind(mru);
    later.tabMover.bind(tabMover);
    later.appleScripts.bind(appleScripts);
    later.onboardingWindow.bind(onboardingWindow);
  }

  // Every part's address in the table of services, once all are built.
  void fill(Services& s) {
    connectPlatform(s, desktop);
    s.windowServer = &windowServer;
    s.accessibility = &accessibility;
    s.workspace = &workspace;
    s.bundles = &bundles;
    s.launcher = &launcher;
    s.home = options.home;
    s.defaults = &defaults;
    s.processes = &processes;
    s.backgroundTimers = &backgroundTimers;
    s.messagePorts = &messagePorts;
    s.quarantine = &quarantine;
    s.http = &http;
    s.imageDecoder = &imageDecoder;
    s.resources = &resources;
    s.notifications = &notifications;
    s.desktopPicture = &desktopPicture;
    s.menuBar = &menuBar;
    s.updaterFramework = &updaterFramework;
    s.log = &log;
    s.fileWork = &fileWork;
    s.ax = &ax;
    s.windowList = &windowList;
    s.runningApps = &runningApps;
    s.preferences = &preferences;
    s.thumbnails = &thumbnails;
    s.browserBridge = &browserBridge;
    s.mru = &mru;
    s.permissions = &permissions;
    s.appleScripts = &appleScripts;
    s.safariHost = &safariHost;
    s.appIcons = &appIcons;
    s.micMute = &micMute;
    s.updateChecker = &updateChecker;
    s.appMonitor = &appMonitor;
    s.activator = &activator;
    s.closer = &closer;
    s.tabMover = &tabMover;
    s.hostInstaller = &hostInstaller;
    s.systemSwitcherShortcut = &systemSwitcherShortcut;
    s.healthMonitor = &healthMonitor;
    s.badges = &badges;
    s.favicons = &favicons;
    s.dock = &dock;
    s.terminalKeys = &terminalKeys;
    s.mouseSelection = &mouseSelection;
    s.micHUD = &micHUD;
    s.settingsWindow = &settingsWindow;
    s.onboardingWindow = &onboardingWindow;
    s.terminalIntegration = &terminalIntegration;
    s.vscodeKeybindings = &vscodeKeybindings;
    s.vscodeExtension = &vscodeExtension;
    s.chromeSetup = &chromeSetup;
    s.instanceLock = instanceLock.get();
    s.placement = &placement;
  }
};

TerminalIntegrationInstaller::Collaborators VelvixApp::terminalIntegrationCollaborators(
    Services& services, ConsentQuestion::Turns& turns) {
  return terminalIntegrationFrom(installerParts(services), turns);
}

VSCodeKeybindingsInstaller::Collaborators VelvixApp::vscodeKeybindingsCollaborators(
    Services& services, ConsentQuestion::Turns& turns) {
  return vscodeKeybindingsFrom(installerParts(services), turns);
}

std::filesystem::path VelvixApp::settingsFile(const std::filesystem::path& home) {
  return home / "Library" / "Preferences" / (std::string(AppIdentity::kBundleIdentifier) + ".json");
}

VelvixApp::VelvixApp(sim::SimDesktop& desktop, VelvixAppOptions options)
    : desktop_(desktop), application_(desktop.application()) {
  if (desktop.selfPid() == 0)
    desktop.launchSelf(AppIdentity::kBundleIdentifier, AppIdentity::kName, options.selfPid);
  if (options.paintWindows) {
    // Screen captures show the windows as the desktop's window draws them.
    desktop.windowPainter = [&desktop](std::int64_t number, int width, int height, int margin) {
      return qt::SimWindowPainter::render(desktop, number, width, height, margin);
    };
  }
  // What the simulated system keeps across runs (SimSystemState lists it) lives in the home
  // folder: the system's shortcuts, which a run that dies by a signal switches back on there, the
  // permissions, the login items, the browsers' loaded extensions and the microphone.
  const auto kept = options.home / sim::SimSystemState::kFolderName;
  if (auto error = files::createFolders(kept, 0700))
    processLog("the simulated system keeps nothing across runs: " + *error);
  else
    desktop.keepStateIn(kept.string(), &processLogLine);
  beforeLaunch_ = std::move(options.beforeLaunch);
  options.beforeLaunch = nullptr;

  parts_ = std::make_unique<Parts>(desktop, std::move(options), services_, [this]() -> InputLock* {
    return delegate_ ? delegate_->eventTap() : nullptr;
  });
  Parts& p = *parts_;
  for (const auto& line : p.preferences.loadProblems()) processLog(line);
  p.updaterFramework.showPanel = [&desktop] {
    desktop.application().orderFrontPanel("Software Update", sim::SimUpdater::kPanelMessage);
  };
  desktop.application().aboutMessage = AppIdentity::nameAndVersion() + "\n" + AboutPanel::kDescription;
  // The set-up window words the Safari step for the kind of build that runs.
  p.onboardingWindow.developerIDSigned = BuildInfo(desktop.codeSigning).isDeveloperIDSigned();
  desktop.application().onTerminate = [this] { terminate(); };
  // While a chord is open every key acts on it alone: none reaches the program's windows or menu.
  desktop.application().holdsKeysBack = [&p] { return p.appMonitor.isChordActive(); };
  desktop.shellHandoffFile = p.mouseSelection.handoffPath().string();
  desktop.shellHome = kept.parent_path().string();

  delegate_ = std::make_unique<AppDelegate>(services_);
  // The application made frontmost again, after the user had left it, tells its delegate, as the
  // application framework does. Being frontmost from the start is the launch, not a return.
  auto isSelf = [this](const platform::Notification& n) {
    return n.userInfo.is_object() &&
           n.userInfo.value("pid", platform::Pid{0}) == services_.workspace->ownPid();
  };
  resignedActive_ = desktop.workspace().notificationCenter().observe(
      platform::WorkspaceNotification::kDidDeactivateApplication, desktop.loop(),
      [this, isSelf](const platform::Notification& n) { leftOnce_ = leftOnce_ || isSelf(n); });
  becameActive_ = desktop.workspace().notificationCenter().observe(
      platform::WorkspaceNotification::kDidActivateApplication, desktop.loop(),
      [this, isSelf](const platform::Notification& n) {
        if (isSelf(n) && leftOnce_) delegate_->applicationDidBecomeActive();
      });
}

void VelvixApp::launch() {
  try {
    if (beforeLaunch_) beforeLaunch_(services_);
    delegate_->applicationDidFinishLaunching();
  } catch (const std::bad_alloc&) {
    launchFailed("memory ran out");
  } catch (const std::exception& error) {
    launchFailed(error.what());
  }
}

// The launch cannot finish: the run says why and quits as the system would quit it (asking
// nothing), which hands Command-Tab back.
void VelvixApp::launchFailed(const std::string& why) {
  launchFailure_ = why;
  processLog("cannot start: " + why + "; quitting");
  services_.log->health("launch failed: " + why + "; quitting");
  terminate(platform::Application::QuitReason::signal);
}

sim::SimMenuBar& VelvixApp::menuBar() {
  return parts_->menuBar;
}

sim::SimUpdater& VelvixApp::updaterFramework() {
  return parts_->updaterFramework;
}

const qt::SimDesktopPicture& VelvixApp::desktopPicture() const {
  return parts_->desktopPicture;
}

const DockPreviewPanel& VelvixApp::dockCards() const {
  return parts_->dockCards;
}

const WindowPeekPanel& VelvixApp::windowPeek() const {
  return parts_->windowPeek;
}

void VelvixApp::terminate(platform::Application::QuitReason reason) {
  using Reason = platform::Application::QuitReason;
  if (terminated_) {
    // The system's quit (a session ending) while the user's own quit is asking about the
    // microphone answers the question as a system quit does; nobody may be waited for then.
    if (reason != Reason::user && asking_) {
      application_.quitReason = reason;
      application_.dismissModalAlert();
    }
    return;
  }
  terminated_ = true;
  // The reason the clean-up reads, as the system's quit event would carry it.
  if (reason != Reason::user) application_.quitReason = reason;
  asking_ = true;
  delegate_->applicationShouldTerminate();  // always answers: terminate now
  asking_ = false;
  // Nothing waits for the person from here: the quit's deadline runs.
  quitWentAhead_ = true;
  if (onQuitGoesAhead) onQuitGoesAhead();
  delegate_->applicationWillTerminate();
  // The tap's stop gave Command-Tab back; a give-back the system refused is tried once more and,
  // failing again, is the run's failure (the health log has its code).
  if (!services_.systemSwitcherShortcut->giveBackNow()) {
    leftCommandTabOff_ = true;
    processLog("could not give the system its ⌘Tab back; switch it on in the system's keyboard shortcuts");
  }
  desktop_.noteProgramQuit();  // what the system does once the program has quit
  if (onQuit) onQuit();
}

VelvixApp::~VelvixApp() {
  application_.holdsKeysBack = nullptr;
  delegate_.reset();
  if (!quitWentAhead_) {
    parts_->log.flush();
    return;
  }
  // A disk that does not answer holds the quit no longer than the writes' share of its deadline:
  // the settings file's writer and the logs' are each given up then, with what they hold.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(kQuitWritesWait));
  Parts& p = *parts_;
  auto* settingsFile = dynamic_cast<platform::JsonFileDefaults*>(p.ownSettings.get());
  if (settingsFile && !settingsFile->finish(until)) {
    const std::string line = "Settings not saved: " + settingsFile->file().string() +
                             " did not take the last changes before the quit's deadline";
    processLog(line);
    p.log.health(line);
    giveUp(p.ownSettings);  // its writer still uses it
  }
  p.log.finish(until);
}

}  // namespace velvix
