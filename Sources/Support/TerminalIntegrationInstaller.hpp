#pragma once
// Keeps the zsh integration of the terminal editing keys: the generated script "velvix.zsh" in
// the support folder and a marked block in the start-up file zsh reads (~/.zshrc, or the one in
// ZDOTDIR) that sources it, present exactly while the editing keys are on and the user has agreed.
// It asks that once, after the set-up window. The user's file is only ever changed by adding or
// removing our own block, atomically, through a symbolic link, with its owner and permission bits
// kept; one it cannot read or understand stays as it is. The file work runs away from the main
// loop (FileWork) and its outcome comes back to it; the rest is main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/NotificationCenter.hpp"
#include "Support/AliveToken.hpp"
#include "Support/ConsentQuestion.hpp"
#include "Support/FileWork.hpp"
#include "Support/Setting.hpp"
#include "Support/ZshStartup.hpp"

namespace velvix {

class DebugLog;
namespace platform {
class Application;
class MainLoop;
}  // namespace platform

class TerminalIntegrationInstaller {
 public:
  static constexpr const char* kOpeningFence = "# >>> Velvix terminal integration >>>";
  static constexpr const char* kSourceLine =
      "[ -f \"$HOME/Library/Application Support/Velvix/velvix.zsh\" ] && "
      "source \"$HOME/Library/Application Support/Velvix/velvix.zsh\"";
  static constexpr const char* kClosingFence = "# <<< Velvix terminal integration <<<";
  static constexpr const char* kScriptName = "velvix.zsh";
  static constexpr double kConsentDelay = 3.0;

  static constexpr const char* kConsentMessage = "Add Velvix's shell integration to ~/.zshrc?";
  static constexpr const char* kConsentText =
      "Selecting text, ⌘X, and redo in Terminal need a few zsh functions. Velvix keeps them in a marked "
      "block in your ~/.zshrc and removes the block when you turn the feature off.\n\nIt also makes ⌘⌫ "
      "delete back to the start of the line the way it does everywhere else in macOS — zsh's own ⌃U "
      "throws away the whole line. ⌘← / ⌘→, ⌘⌦ and ⌘Z work without any of this.";
  static constexpr const char* kAllowButton = "Add to ~/.zshrc";
  static constexpr const char* kNotNowButton = "Not Now";

  // The user's settings it follows (named as the settings store names them); it writes only the
  // two that remember the user's answer.
  struct Settings {
    const Setting<bool>& terminalEditingKeysEnabled;
    const Setting<bool>& terminalCharSelectEnabled;
    const Setting<bool>& terminalMouseSelectEnabled;
    const Setting<bool>& terminalLineDeleteEnabled;
    Setting<bool>& terminalShellIntegrationAllowed;
    Setting<bool>& terminalShellIntegrationAsked;
    const Setting<bool>& hasCompletedOnboarding;
  };
  // `application` puts the question, `notifications` tells of every settings change (observed on
  // `loop`), `consentTurns` keeps the question from appearing beside another, `log` takes what
  // stood in the way, `fileWork` does the file work, and the files live under `home`.
  struct Collaborators {
    platform::Application& application;
    platform::NotificationCenter& notifications;
    platform::MainLoop& loop;
    DebugLog& log;
    ConsentQuestion::Turns& consentTurns;
    FileWork& fileWork;
    Settings settings;
    std::filesystem::path home;
  };

  explicit TerminalIntegrationInstaller(Collaborators collaborators);
  TerminalIntegrationInstaller(const TerminalIntegrationInstaller&) = delete;
  TerminalIntegrationInstaller& operator=(const TerminalIntegrationInstaller&) = delete;

  // At launch: reconciles (a block left by an earlier install counts as consent), follows every
  // settings change, and asks for consent 3 s later (after the set-up window).
  void reconcileAtLaunch();
  // Brings the files in line with the settings as they are now, away from the main loop.
  void reconcile();
  // Add and remove the block and the script here and now, whatever the settings.
  void install();
  void uninstall();
  std::string renderScript() const;
  bool fenceIsInstalled();
  void adoptExistingBlock();
  void requestConsentIfNeeded();
  void answer(bool allowed);
  bool isAsking() const { return isAsking_; }
  // Why the last reconcile left the start-up file as it was, for the Terminal pane; empty when it
  // did not.
  const std::string& leftAloneNote() const { return leftAloneNote_; }
  // Asks at a later turn of the loop, when the question is still needed (after the set-up window).
  void scheduleConsent() { consent_.schedule(); }
  ConsentQuestion& consentQuestion() { return consent_; }

  std::filesystem::path scriptPath() const;
  // The start-up file zsh reads, as last found (found here if never yet), and its name as the
  // user writes it ("~/.zshrc" until it was found).
  std::filesystem::path zshrcPath();
  std::string zshrcName() const;

 private:
  // What a reconcile works from, taken on the main loop, and what it found.
  struct Plan {
    bool editingKeys = false;
    bool allowed = false;
    bool asked = true;
    std::string script;
    std::optional<ZshStartup> startup;  // found (through `zsh`) when not given
    std::shared_ptr<ZshStartupMemory> zsh;
    std::filesystem::path home;
  };
  struct Done {
    ZshStartup startup;
    bool adopted = false;  // a block found while the question was never asked
    std::string note;
    std::vector<std::string> logLines;  // logged where the outcome is applied
  };
  // Holds everything it uses: it may run after the installer is gone.
  static std::optional<Done> work(const Plan& plan, bool goAhead);
  void apply(const Done& done);
  Plan planNow() const;
  const ZshStartup& startup();

  platform::Application& application_;
  platform::NotificationCenter& notifications_;
  platform::MainLoop& loop_;
  DebugLog& log_;
  FileWork& fileWork_;
  FileWork::Lane lane_;
  const Settings settings_;
  const std::filesystem::path home_;
  bool isAsking_ = false;
  std::string leftAloneNote_;
  std::optional<ZshStartup> startup_;
  const std::shared_ptr<ZshStartupMemory> zshMemory_ = std::make_shared<ZshStartupMemory>();
  // The question waits for the first look at the start-up file: a block found there is consent.
  bool looked_ = false;
  bool consentWaiting_ = false;
  ConsentQuestion consent_;
  platform::NotificationCenter::Observation preferencesObservation_;
  AliveToken alive_;
};

}  // namespace velvix
