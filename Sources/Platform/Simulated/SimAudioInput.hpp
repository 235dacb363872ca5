#pragma once
// The default input device of the simulated desktop: a microphone with a mute and, when
// `levelSettable`, an input level. Like a real microphone it keeps its mute and level when the
// program stops: with a state file they are read from it and written to it on every change, so
// a mute left on at quit is still on at the next launch. The mic key changes it on a queue of its
// own and other applications on the main thread, as any thread may change a real device's.

#include <mutex>
#include <optional>
#include <string>

#include "Platform/AudioInput.hpp"

namespace velvix::sim {

class SimAudioInput final : public platform::AudioInput {
 public:
  static constexpr float kStartLevel = 0.75f;

  bool hasDefaultDevice() const override { return present; }
  std::optional<bool> mute() const override {
    std::lock_guard hold(mutex_);
    if (!present || !hasMute) return std::nullopt;
    return muted;
  }
  void setMute(bool value) override;
  std::optional<float> volume() const override {
    std::lock_guard hold(mutex_);
    if (!present || !levelSettable) return std::nullopt;
    return level;
  }
  bool canSetVolume() const override { return present && levelSettable; }
  void setVolume(float value) override;

  // Takes the mute and level from `path` when it holds them, and keeps them there from now on.
  // A file that cannot be read as a state leaves the device as it is and says why.
  std::optional<std::string> useStateFile(const std::string& path);

  // What another application does to it: muting sets its mute (or, without one, silences its
  // level); unmuting clears the mute and, when the level is silent, brings the level up.
  void changeAsAnotherApplication(bool mute);

  bool present = true;
  bool hasMute = true;
  bool muted = false;
  bool levelSettable = true;
  float level = kStartLevel;
  // The device refuses every change (a failure tests inject): its mute and level stay as they are.
  bool refusesChanges = false;

 private:
  // False when the state could not be kept.
  bool writeFile() const;
  mutable std::recursive_mutex mutex_;
  std::string path_;
};

}  // namespace velvix::sim
