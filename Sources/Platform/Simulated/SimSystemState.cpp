/*
 * Reads and writes the simulated system's kept state. The constructor registers three Kept
 * entries, each pairing a file with a state function that serializes the desktop and a restore
 * function that validates and applies a parsed file. It reads each entry back, then hands the
 * hot-key and microphone files to their own devices. read stores in written the dump of the
 * desktop's state after restoring, so save writes only an entry whose dump differs from that
 * record. write replaces a file through a temporary file, fsync and rename, and reports a failure
 * only when its text differs from the last one.
 */
#include "Platform/Simulated/SimSystemState.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/Privacy.hpp"
#include "Platform/Simulated/SimAudioInput.hpp"
#include "Platform/Simulated/SimBrowserExtensions.hpp"
#include "Platform/Simulated/SimDesktop.hpp"
#include "Platform/Simulated/SimLoginItems.hpp"
#include "Platform/Simulated/SimSymbolicHotKeys.hpp"

namespace velvix::sim {

using Json = nlohmann::json;
using platform::ListenEventAccess;
using platform::LoginItemStatus;
using platform::Privacy;

namespace {

// 1 MiB. A larger file is rejected as too large without being read.
constexpr std::uintmax_t kLargestFile = 1 << 20;  // far more than any of them holds

// Each value's name in the files, used in both directions: at() when writing, named() when
// reading.
const std::map<ListenEventAccess, std::string> kListenEvent{
    {ListenEventAccess::granted, "granted"},
    {ListenEventAccess::denied, "denied"},
    {ListenEventAccess::undetermined, "undetermined"}};
const std::map<LoginItemStatus, std::string> kLoginItem{
    {LoginItemStatus::NotRegistered, "notRegistered"},
    {LoginItemStatus::Enabled, "enabled"},
    {LoginItemStatus::RequiresApproval, "requiresApproval"},
    {LoginItemStatus::NotFound, "notFound"}};

template <typename T>
std::optional<T> named(const std::map<T, std::string>& names, const Json& value) {
  if (!value.is_string()) return std::nullopt;
  for (const auto& [key, name] : names)
    if (name == value.get<std::string>()) return key;
  return std::nullopt;
}

Json automationName(std::int32_t status) {
  if (status == Privacy::kAutomationGranted) return "granted";
  if (status == Privacy::kAutomationDenied) return "denied";
  // Other statuses are kept as their number, so a status of 5 is written as 5 and read back as 5
  // by automationStatus.
  return status;
}

std::optional<std::int32_t> automationStatus(const Json& value) {
  if (value == "granted") return Privacy::kAutomationGranted;
  if (value == "denied") return Privacy::kAutomationDenied;
  // A string other than the two names, or any non-integer value, is refused.
  if (value.is_number_integer()) return value.get<std::int32_t>();
  return std::nullopt;
}

Json privacyOf(const SimDesktop& d) {
  Json automation = Json::object();
  for (const auto& [bundleID, status] : d.privacy.automation) automation[bundleID] = automationName(status);
  return {{"accessibility", d.accessibilityTrusted},
          {"inputMonitoring", kListenEvent.at(d.privacy.listenEvent)},
          {"screenRecording", d.privacy.screenCapture},
          {"automation", std::move(automation)}};
}

// Each grant the file names replaces the desktop's; one it does not name stays as it was.
std::optional<std::string> restorePrivacy(SimDesktop& d, const Json& file) {
  if (!file.is_object()) return "not an object";
  // A null stands for a missing key, so an explicit null in the file is treated the same as an
  // absent key.
  const Json none;
  const Json& accessibility = file.contains("accessibility") ? file["accessibility"] : none;
  const Json& screen = file.contains("screenRecording") ? file["screenRecording"] : none;
  const Json& listen = file.contains("inputMonitoring") ? file["inputMonitoring"] : none;
  const Json& automation = file.contains("automation") ? file["automation"] : none;
  // Every value is checked before anything is changed, so a file with a single bad value leaves
  // the whole desktop as it was.
  if (!accessibility.is_null() && !accessibility.is_boolean())
    return "\"accessibility\" is not true or false";
  if (!screen.is_null() && !screen.is_boolean()) return "\"screenRecording\" is not true or false";
  const auto listenAccess = named(kListenEvent, listen);
  if (!listen.is_null() && !listenAccess) return "\"inputMonitoring\" is not granted, denied or undetermined";
  std::map<std::string, std::int32_t> statuses;
  if (!automation.is_null()) {
    if (!automation.is_object()) return "\"automation\" is not an object";
    for (const auto& [bundleID, value] : automation.items()) {
      const auto status = automationStatus(value);
      if (!status) return "the Automation of " + bundleID + " is not granted, denied or a status";
      statuses[bundleID] = *status;
    }
  }
  if (accessibility.is_boolean()) d.accessibilityTrusted = accessibility.get<bool>();
  if (screen.is_boolean()) d.privacy.screenCapture = screen.get<bool>();
  if (listenAccess) d.privacy.listenEvent = *listenAccess;
  // Automation entries are merged: an application the file does not name keeps its current status.
  for (const auto& [bundleID, status] : statuses) d.privacy.automation[bundleID] = status;
  return std::nullopt;
}

}  // namespace

SimSystemState::SimSystemState(SimDesktop& desktop, std::filesystem::path folder,
                               std::function<void(const std::string&)> report)
    : desktop_(desktop), folder_(std::move(folder)), report_(std::move(report)) {
  SimDesktop& d = desktop_;
  kept_.push_back({.file = kPrivacyFile,
                   .what = "privacy grants",
                   .state = [&d] { return privacyOf(d); },
                   .restore = [&d](const Json& file) { return restorePrivacy(d, file); }});
  kept_.push_back({.file = kLoginItemsFile,
                   .what = "login items",
                   .state =
                       [&d] {
                         return Json{{"Velvix", kLoginItem.at(d.loginItems().mainAppStatus())}};
                       },
                   .restore = [&d](const Json& file) -> std::optional<std::string> {
                     // A file without a "Velvix" key, or with a value that is not a login-item
                     // name, is refused.
                     const auto status = file.is_object() && file.contains("Velvix")
                                             ? named(kLoginItem, file["Velvix"])
                                             : std::nullopt;
                     if (!status) return "\"Velvix\" is not a login item's state";
                     d.loginItems().restore(*status);
                     return std::nullopt;
                   }});
  kept_.push_back({.file = kExtensionsFile,
                   .what = "browser extensions",
                   .state = [&d] { return Json(d.browserExtensions().loaded()); },
                   .restore = [&d](const Json& file) -> std::optional<std::string> {
                     if (!file.is_object()) return "not an object";
                     std::map<std::string, std::string> loaded;
                     for (const auto& [bundleID, folder] : file.items()) {
                       // The whole file is checked before restore is called, and restore receives
                       // the complete map built from it.
                       if (!folder.is_string()) return "the extension of " + bundleID + " is not a folder";
                       loaded[bundleID] = folder.get<std::string>();
                     }
                     d.browserExtensions().restore(std::move(loaded));
                     return std::nullopt;
                   }});
  // The files are read in registration order, before the devices below are given theirs.
  for (Kept& kept : kept_) read(kept);
  // The system's own devices keep themselves: each writes its file as it changes.
  desktop.symbolicHotKeys().useStateFile((folder_ / kHotKeysFile).string());
  // Only the microphone's problem can be reported, since the hot keys' useStateFile returns
  // nothing.
  if (auto problem = desktop.microphone().useStateFile((folder_ / kMicrophoneFile).string()))
    if (report_) report_(*problem);
  // A browser already running runs the extension it loaded: it connects once it can.
  if (!d.browserExtensions().loaded().empty()) d.browserExtensions().runInRunningBrowsers();
}

void SimSystemState::read(Kept& kept) {
  const auto path = folder_ / kept.file;
  // Recorded first, so that when no file exists the current state counts as already written and
  // save writes only after a change.
  kept.written = kept.state().dump();
  std::error_code error;
  // An error from status reads as a missing file.
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return;  // nothing kept yet: the desktop as it starts
  std::optional<std::string> problem;
  // When file_size fails it returns the largest uintmax_t, which also lands in the too-large
  // branch.
  if (!std::filesystem::is_regular_file(status)) {
    problem = "not a file";
  } else if (std::filesystem::file_size(path, error) > kLargestFile) {
    problem = "too large";
  } else {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A parse error gives a discarded value instead of throwing. A stream error or a discarded
    // value is reported as not JSON.
    const Json file = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    problem = !in.bad() && !file.is_discarded() ? kept.restore(file) : std::optional<std::string>("not JSON");
  }
  if (problem) {
    // An empty record differs from any dump, so the next save rewrites this file with the
    // desktop's state.
    kept.written.clear();  // replaced at the next change
    if (report_)
      report_("the simulated system's " + std::string(kept.what) + " in " + path.string() + " unreadable (" +
              *problem + "); the desktop's own are used");
    return;
  }
  // Taken again after restoring, as the desktop's dump rather than the file's text. A file that
  // differs only in layout, or in keys that restore ignores, is therefore not rewritten until a
  // change.
  kept.written = kept.state().dump();
}

void SimSystemState::save() {
  for (Kept& kept : kept_) {
    const std::string text = kept.state().dump();
    // An unchanged entry costs one dump and one string comparison.
    if (text != kept.written) write(kept, text);
  }
}

void SimSystemState::write(Kept& kept, const std::string& text) {
  // When the target is a link that resolves, the file it points to is replaced and the link stays;
  // if resolving fails, the link itself is replaced.
  std::filesystem::path target = folder_ / kept.file;
  std::error_code error;
  // A file kept elsewhere through a link is written where it lies.
  if (std::filesystem::is_symlink(target, error))
    if (auto resolved = std::filesystem::canonical(target, error); !error) target = resolved;
  // The process id in the name keeps two processes from writing the same temporary file.
  const std::string temporary = target.string() + ".new-" + std::to_string(::getpid());
  const std::string body = text + "\n";
  std::string failure;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    failure = std::strerror(errno);
  } else {
    std::size_t done = 0;
    while (done < body.size()) {
      const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
      // A write interrupted by a signal is retried. A zero-byte write or any other error ends the
      // loop with the body short.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // errno can still be 0 after a zero-byte write, so EIO is reported in that case.
    if (done < body.size() || ::fsync(fd) != 0) failure = std::strerror(errno ? errno : EIO);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    // The rename happens only after the data has been synced, so the target holds either the old
    // text or the complete new one.
    if (failure.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
      failure = std::strerror(errno);
    // A failed attempt leaves no temporary file behind.
    if (!failure.empty()) ::unlink(temporary.c_str());
  }
  if (failure.empty()) {
    // Only success updates written. After a failure the dumps still differ, so each later save
    // tries again.
    kept.written = text;
    kept.failure.clear();
    return;
  }
  // A failure is reported when its message differs from the last failure. Success clears that
  // record, so the same error occurring after a success is reported again.
  if (failure != kept.failure && report_)
    report_("the simulated system's " + std::string(kept.what) + " could not be kept in " + target.string() +
            ": " + failure);
  kept.failure = failure;
}

}  // namespace velvix::sim
