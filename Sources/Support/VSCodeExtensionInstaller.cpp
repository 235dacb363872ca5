/*
 * Copies the folder the application carries into each editor extension folder that already exists
 * under home. Each copy goes into a staging sibling first and is then swapped or renamed into
 * place; older versioned siblings are deleted only after that succeeds. The static helpers take
 * everything they use as arguments, so reconcile can hand them to FileWork with copies of the
 * source and home. Their log lines come back through the completion, which drops them once the
 * installer's alive token has expired. reconcile remembers the last applied setting to choose
 * between a forced copy and a content comparison.
 */
#include "Support/VSCodeExtensionInstaller.hpp"

#include <system_error>

#include "Platform/AppResources.hpp"
#include "Platform/Linux/Files.hpp"
#include "Support/DebugLog.hpp"

namespace velvix {
namespace fs = std::filesystem;
namespace {

// Uses symlink_status, so a dangling link still counts as present; a failed lookup reads as
// absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Every regular file below `folder` with its bytes; nothing when something else is there or a
// file cannot be read.
std::optional<std::map<std::string, std::string>> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // Keyed by path relative to folder, so two maps compare equal only when names and bytes match.
  // Directories add nothing, so empty ones are ignored; a symlink or a missing folder yields
  // nothing.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto type = it->symlink_status(error).type();
    if (type == fs::file_type::directory) continue;
    if (type != fs::file_type::regular) return std::nullopt;
    auto bytes = files::readAll(it->path());
    if (!bytes) return std::nullopt;
    files[fs::relative(it->path(), folder).string()] = std::move(*bytes);
  }
  if (error) return std::nullopt;
  return files;
}

}  // namespace

std::optional<fs::path> VSCodeExtensionInstaller::source() const {
  return resources_.path(kResourceName);
}

std::vector<fs::path> VSCodeExtensionInstaller::targetsIn(const fs::path& home) {
  std::vector<fs::path> folders;
  for (const char* relative : kTargets)
    if (present(home / relative)) folders.push_back(home / relative);
  return folders;
}

std::vector<fs::path> VSCodeExtensionInstaller::targets() const {
  return targetsIn(home_);
}

void VSCodeExtensionInstaller::removeOldVersions(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> old;
  // Names are gathered first and removed after the walk, so the directory is not changed under its
  // iterator. The dotted staging names never start with the prefix, and removal errors are
  // ignored.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kVersionPrefix) && name != kFolderName) old.push_back(it->path());
  }
  for (const auto& path : old) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

std::optional<std::string> VSCodeExtensionInstaller::installInto(const fs::path& folder,
                                                                 const fs::path& from) {
  const fs::path destination = folder / kFolderName;
  const fs::path incoming = folder / kStagingName;
  const fs::path retiring = folder / kRetiringName;
  std::error_code error;
  // Errors from these two removals are discarded by the clear below.
  fs::remove_all(incoming, error);  // what an interrupted run left
  fs::remove_all(retiring, error);
  error.clear();
  fs::copy(from, incoming, fs::copy_options::recursive, error);
  // A failed copy removes its partial staging folder and returns before the destination is
  // touched.
  if (error) {
    std::error_code ignored;
    fs::remove_all(incoming, ignored);
    return error.message();
  }
  // Copied as root into someone's editor, it is theirs, so their editor can update or remove it.
  files::giveToFolderOwner(incoming, folder);
  std::optional<std::string> failure;
  // An existing copy is exchanged through the retiring name; a first install is a plain rename.
  if (present(destination)) {
    failure = files::swapIn(incoming, destination, retiring);
  } else {
    fs::rename(incoming, destination, error);
    if (error) failure = error.message();
  }
  std::error_code ignored;
  fs::remove_all(incoming, ignored);
  fs::remove_all(retiring, ignored);
  // Older versions go only once the new one is in place.
  if (!failure) removeOldVersions(folder);
  return failure;
}

std::vector<std::string> VSCodeExtensionInstaller::installAll(const fs::path& from,
                                                              const std::vector<fs::path>& folders,
                                                              bool& installed) {
  std::vector<std::string> lines;
  // installed turns true if any folder succeeds; each folder gives one log line, and an empty list
  // gives none.
  installed = false;
  for (const auto& folder : folders) {
    const fs::path destination = folder / kFolderName;
    if (auto error = installInto(folder, from)) {
      lines.push_back("vscode extension install failed at " + destination.string() + ": " + *error);
    } else {
      lines.push_back("vscode extension installed at " + destination.string());
      installed = true;
    }
  }
  return lines;
}

void VSCodeExtensionInstaller::uninstallAll(const std::vector<fs::path>& folders) {
  for (const auto& folder : folders) {
    removeOldVersions(folder);
    // Old versions go first, then the current name and both hidden leftovers, ignoring every
    // error.
    for (const char* name : {kFolderName, kStagingName, kRetiringName}) {
      std::error_code ignored;
      fs::remove_all(folder / name, ignored);
    }
  }
}

bool VSCodeExtensionInstaller::upToDate(const fs::path& from, const std::vector<fs::path>& folders) {
  const auto wanted = filesBelow(from);
  if (!wanted) return true;  // nothing to install
  for (const auto& folder : folders) {
    const auto installed = filesBelow(folder / kFolderName);
    // Any target that lacks the folder or differs in a single file forces a copy; an empty target
    // list counts as up to date.
    if (!present(folder / kFolderName) || !installed || *installed != *wanted) return false;
  }
  return true;
}

bool VSCodeExtensionInstaller::install() {
  const auto from = source();
  // With no carried resource, nothing is logged and false is returned.
  if (!from) return false;
  bool installed = false;
  for (const auto& line : installAll(*from, targets(), installed)) log_.log(line);
  return installed;
}

void VSCodeExtensionInstaller::uninstall() {
  uninstallAll(targets());
}

bool VSCodeExtensionInstaller::isInstalled() const {
  for (const auto& folder : targets())
    if (present(folder / kFolderName)) return true;
  return false;
}

bool VSCodeExtensionInstaller::isUpToDate() const {
  const auto from = source();
  return !from || upToDate(*from, targets());
}

void VSCodeExtensionInstaller::reconcileAtLaunch() {
  reconcile();
  // Settings are written often (the exclusion field on every keystroke): while it is off nothing is
  // looked at, and while it is on the copy is made again only when one went missing or stale.
  preferencesObservation_ = notifications_.observe(
      SettingStore::kChangedNotification, loop_, [this](const platform::Notification&) {
        // reconcile has already run at launch, so appliedEnabled_ is set here; a write while the
        // setting was off and stays off is ignored.
        if (appliedEnabled_ == false && !vscodeTabsEnabled_.get()) return;
        reconcile();
      });
}

void VSCodeExtensionInstaller::reconcile() {
  const bool on = vscodeTabsEnabled_.get();
  // Switched on, every editor gets a fresh copy; staying on, only a missing or stale one.
  const bool fresh = appliedEnabled_ != on;
  appliedEnabled_ = on;
  // The work gets only values (source, home, on, fresh), never this; its bool argument is unused.
  fileWork_.run<std::vector<std::string>>(
      lane_,
      [from = source(), home = home_, on, fresh](bool) -> std::optional<std::vector<std::string>> {
        const auto folders = targetsIn(home);
        if (!on) {
          uninstallAll(folders);
          return std::vector<std::string>{};
        }
        // Being on with no source, or staying on with every copy current, logs nothing.
        if (!from || (!fresh && upToDate(*from, folders))) return std::vector<std::string>{};
        bool installed = false;
        return installAll(*from, folders, installed);
      },
      [this, watch = alive_.watch()](std::vector<std::string> lines) {
        // A result that arrives after the installer is gone is dropped.
        if (watch.expired()) return;
        for (const auto& line : lines) log_.log(line);
      });
}

}  // namespace velvix
