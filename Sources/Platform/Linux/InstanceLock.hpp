#pragma once
// One running copy per home folder: a lock file in the support folder that the running copy
// holds with flock for its whole life and that holds its process id. A lock dies with its
// process, so a file left behind by a crash never blocks a start; a new copy that finds the lock
// held knows which process to ask to quit. A copy that had to start beside a holder that did not
// quit (a hung one) says so in a file of its own, locked as long as it runs, so that every later
// copy finds it and asks it to quit too; it takes the lock itself as soon as the holder is gone.

#include <filesystem>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace velvix::platform {

class InstanceLock {
 public:
  static constexpr const char* kFileName = "instance.lock";
  // The file of a copy running beside the holder: "instance-<pid>.beside", next to the lock.
  static constexpr const char* kBesidePrefix = "instance-";
  static constexpr const char* kBesideSuffix = ".beside";

  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();  // releases the lock, and the file of a copy running beside
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock when no other process holds it and writes this process's id into the file.
  // True when this process holds it (now or already); taking it ends this copy's running beside.
  bool tryAcquire();
  bool isHeld() const { return held_; }
  // The process named in the file while another process holds the lock; nothing when the lock is
  // free, held by this process, or the file names no process.
  std::optional<pid_t> otherHolder() const;
  const std::filesystem::path& file() const { return file_; }

  // This copy goes on without the lock: it says so until it takes the lock or ends. False when
  // its file could not be made (later copies then cannot find it).
  bool runBeside();
  bool isBeside() const { return besideFD_ >= 0; }
  // The other copies running beside the holder, by process id; files their copies left behind go.
  std::vector<pid_t> copiesBeside() const;

 private:
  bool open();
  std::filesystem::path besideFile(pid_t pid) const;
  void endBeside();

  std::filesystem::path file_;
  int fd_ = -1;
  bool held_ = false;
  int besideFD_ = -1;
};

}  // namespace velvix::platform
