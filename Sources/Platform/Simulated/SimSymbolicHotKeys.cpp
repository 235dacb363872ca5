#include "Platform/Simulated/SimSymbolicHotKeys.hpp"

#include <atomic>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velvix::sim {
namespace {

// The path the signal handler writes to: fixed storage, set outside signal context.
char gStatePath[4096] = {};
// The state file, kept open for writing from the moment it is set: a process that ran out of file
// descriptors (or of anything else an open needs) can still give the system its chord back.
std::atomic<int> gStateFD{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe: write, and open and close only when no descriptor is kept.
void enableBothFromSignal() {
  const char state[2] = {'1', '1'};
  if (const int kept = gStateFD.load(); kept >= 0 && ::pwrite(kept, state, sizeof state, 0) == 2) return;
  if (gStatePath[0] == '\0') return;
  int fd = ::open(gStatePath, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] auto written = ::pwrite(fd, state, sizeof state, 0);
  ::close(fd);
}

}  // namespace

SimSymbolicHotKeys::~SimSymbolicHotKeys() {
  if (readFD_ >= 0) ::close(readFD_);
  if (writeFD_ >= 0) {
    gStateFD.compare_exchange_strong(writeFD_, -1);
    ::close(writeFD_);
  }
}

bool SimSymbolicHotKeys::isEnabled(int hotKey) const {
  std::lock_guard lock(mutex_);
  if (!path_.empty() && (hotKey == 1 || hotKey == 2)) {
    const auto [commandTab, commandShiftTab] = fileState();
    return hotKey == 1 ? commandTab : commandShiftTab;
  }
  auto it = enabled_.find(hotKey);
  return it == enabled_.end() || it->second;
}

std::pair<bool, bool> SimSymbolicHotKeys::fileState() const {
  // Every writer changes the file where it lies; one that replaced or removed it leaves the open
  // file without a name, and the path is opened again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (readFD_ < 0) readFD_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (readFD_ < 0) return {true, true};
    char bytes[2] = {'1', '1'};
    const bool read = ::pread(readFD_, bytes, sizeof bytes, 0) == 2;
    struct stat info {};
    if (::fstat(readFD_, &info) == 0 && info.st_nlink > 0) {
      if (!read) return {true, true};
      return {bytes[0] == '1', bytes[1] == '1'};
    }
    ::close(readFD_);
    readFD_ = -1;
  }
  return {true, true};
}

int SimSymbolicHotKeys::setEnabled(int hotKey, bool enabled) {
  if (failWith != 0) return failWith;
  std::lock_guard lock(mutex_);
  if (!path_.empty() && (hotKey == 1 || hotKey == 2)) {  // someone else may have changed it
    const auto [commandTab, commandShiftTab] = fileState();
    enabled_[1] = commandTab;
    enabled_[2] = commandShiftTab;
  }
  enabled_[hotKey] = enabled;
  return writeFile();
}

void (*SimSymbolicHotKeys::signalSafeEnabler() const)() {
  return &enableBothFromSignal;
}

void SimSymbolicHotKeys::useStateFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
  if (readFD_ >= 0) ::close(readFD_);
  readFD_ = -1;
  std::strncpy(gStatePath, path.c_str(), sizeof gStatePath - 1);
  // The state belongs to the system, not to this process: a file already there (another copy
  // running, or one that left the keys off) is the state, and only a missing one is created.
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  if (existed) enabled_ = readStateFile(path);
  openForWriting();
  if (!existed) writeFile();
}

bool SimSymbolicHotKeys::openForWriting() const {
  if (writeFD_ >= 0) {
    // Every writer changes the file where it lies; one that removed it leaves this descriptor
    // without a name, and the path is opened again.
    struct stat info {};
    if (::fstat(writeFD_, &info) == 0 && info.st_nlink > 0) return true;
    gStateFD.compare_exchange_strong(writeFD_, -1);
    ::close(writeFD_);
    writeFD_ = -1;
  }
  writeFD_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (writeFD_ < 0) return false;
  gStateFD = writeFD_;
  return true;
}

int SimSymbolicHotKeys::writeFile() const {
  if (path_.empty()) return 0;
  const char state[2] = {enabled_.at(1) ? '1' : '0', enabled_.at(2) ? '1' : '0'};
  // The window server's own answer to a change it could not make: an error code, never success.
  if (!openForWriting()) return kCannotComplete;
  if (::pwrite(writeFD_, state, sizeof state, 0) != static_cast<ssize_t>(sizeof state))
    return kCannotComplete;
  return 0;
}

std::map<int, bool> SimSymbolicHotKeys::readStateFile(const std::string& path) {
  std::map<int, bool> state{{1, true}, {2, true}};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state;
  char bytes[2] = {'1', '1'};
  if (::pread(fd, bytes, sizeof bytes, 0) == 2) state = {{1, bytes[0] == '1'}, {2, bytes[1] == '1'}};
  ::close(fd);
  return state;
}

}  // namespace velvix::sim
