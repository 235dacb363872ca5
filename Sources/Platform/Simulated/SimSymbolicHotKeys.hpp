#pragma once
// The system's symbolic hot keys on the simulated desktop. Their state can live in a small file
// outside the process (one byte per hot key, '1' enabled), as the real setting lives in the
// window server: a process killed by a signal must be able to switch them back on, and a test
// must be able to see that after the process is gone.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "Platform/SymbolicHotKeys.hpp"

namespace velvix::sim {

class SimSymbolicHotKeys final : public platform::SymbolicHotKeys {
 public:
  SimSymbolicHotKeys() = default;
  ~SimSymbolicHotKeys() override;
  SimSymbolicHotKeys(const SimSymbolicHotKeys&) = delete;
  SimSymbolicHotKeys& operator=(const SimSymbolicHotKeys&) = delete;

  bool isEnabled(int hotKey) const override;
  int setEnabled(int hotKey, bool enabled) override;
  void (*signalSafeEnabler() const)() override;

  // Keeps the state in `path` from now on: the state a file already there holds, or the current
  // state, written at once, when there is none.
  void useStateFile(const std::string& path);
  // Failures that tests inject: the setter answers this error code.
  int failWith = 0;
  // What the setter answers when the state could not be kept (the window server's "cannot
  // complete").
  static constexpr int kCannotComplete = 1004;

  // Reads hot keys 1 and 2 from a state file, for tests that look from outside the process.
  static std::map<int, bool> readStateFile(const std::string& path);

 private:
  // 0, or kCannotComplete when the state could not be written.
  int writeFile() const;
  bool openForWriting() const;
  // Hot keys 1 and 2 as the state file says now (both enabled when it cannot be read).
  std::pair<bool, bool> fileState() const;

  // The state is read from any thread (the health monitor's), changed on the main thread.
  mutable std::mutex mutex_;
  std::map<int, bool> enabled_{{1, true}, {2, true}};  // under mutex_
  std::string path_;
  // The state file, kept open for reading (under mutex_): the owner of the chord asks every second
  // whether something switched the system's chord back on, and opening the file by its path for
  // each question cost more than all the rest of that check.
  mutable int readFD_ = -1;
  // Kept open for writing (under mutex_), for the signal handler too.
  mutable int writeFD_ = -1;
};

}  // namespace velvix::sim
