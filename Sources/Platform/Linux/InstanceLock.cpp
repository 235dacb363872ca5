#include "Platform/Linux/InstanceLock.hpp"

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Platform/Linux/Files.hpp"

namespace velvix::platform {
namespace {

bool lockExclusively(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Whether some process holds a lock on the file (tested through a descriptor of its own, which a
// shared lock taken here leaves with its closing).
bool isLockedByAnother(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

}  // namespace

InstanceLock::InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}

InstanceLock::~InstanceLock() {
  endBeside();
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays for the next start
}

bool InstanceLock::open() {
  if (fd_ >= 0) return true;
  files::createFolders(file_.parent_path(), 0700);
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

bool InstanceLock::tryAcquire() {
  if (held_) return true;
  if (!open()) return false;
  if (!lockExclusively(fd_)) return false;
  held_ = true;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] auto written = ::pwrite(fd_, pid.data(), pid.size(), 0);
  }
  endBeside();
  return true;
}

std::optional<pid_t> InstanceLock::otherHolder() const {
  if (held_) return std::nullopt;
  // A separate descriptor: testing the lock through our own would take it.
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<pid_t> holder;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
    pid_t pid = 0;
    if (got > 0 && std::from_chars(text, text + got, pid).ec == std::errc() && pid > 0 && pid != ::getpid())
      holder = pid;
  }
  ::close(fd);  // also drops a shared lock taken above
  return holder;
}

std::filesystem::path InstanceLock::besideFile(pid_t pid) const {
  return file_.parent_path() / (kBesidePrefix + std::to_string(pid) + kBesideSuffix);
}

bool InstanceLock::runBeside() {
  if (held_ || besideFD_ >= 0) return true;
  files::createFolders(file_.parent_path(), 0700);
  // Locked under a name of its own first and then put in place, so that no later copy ever finds
  // the file unlocked and takes it for one left behind.
  const auto target = besideFile(::getpid());
  auto staging = target;
  staging += ".new";
  const int fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (!lockExclusively(fd) || ::rename(staging.c_str(), target.c_str()) != 0) {
    ::unlink(staging.c_str());
    ::close(fd);
    return false;
  }
  besideFD_ = fd;
  return true;
}

void InstanceLock::endBeside() {
  if (besideFD_ < 0) return;
  ::unlink(besideFile(::getpid()).c_str());
  ::close(besideFD_);
  besideFD_ = -1;
}

std::vector<pid_t> InstanceLock::copiesBeside() const {
  std::vector<pid_t> copies;
  std::error_code error;
  const std::string prefix = kBesidePrefix, suffix = kBesideSuffix;
  for (std::filesystem::directory_iterator it(file_.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
      continue;
    pid_t pid = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    if (std::from_chars(first, last, pid).ptr != last || pid <= 0 || pid == ::getpid()) continue;
    if (isLockedByAnother(it->path())) {
      copies.push_back(pid);
    } else {
      std::filesystem::remove(it->path(), error);  // its copy is gone
      error.clear();
    }
  }
  return copies;
}

}  // namespace velvix::platform
