#include "Platform/Simulated/SimAudioInput.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace velvix::sim {

// The device keeps its state in the file: a change that cannot be kept there did not happen.
void SimAudioInput::setMute(bool value) {
  std::lock_guard hold(mutex_);
  if (!present || !hasMute || refusesChanges) return;
  const bool was = std::exchange(muted, value);
  if (!writeFile()) muted = was;
}

void SimAudioInput::setVolume(float value) {
  std::lock_guard hold(mutex_);
  if (!canSetVolume() || refusesChanges) return;
  const float was = std::exchange(level, value);
  if (!writeFile()) level = was;
}

void SimAudioInput::changeAsAnotherApplication(bool mute) {
  std::lock_guard hold(mutex_);
  if (!present) return;
  if (hasMute) muted = mute;
  if (mute && !hasMute && levelSettable) level = 0.0f;  // a device without a mute is silenced
  if (!mute && levelSettable && level <= 0.0001f) level = kStartLevel;
  writeFile();
}

std::optional<std::string> SimAudioInput::useStateFile(const std::string& path) {
  std::lock_guard hold(mutex_);
  path_ = path;
  std::ifstream in(path);
  if (!in) return std::nullopt;  // a first run: the device as it comes
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text);
  int mutedField = -1;
  float levelField = -1;
  std::string rest;
  if (!(fields >> mutedField >> levelField) || (fields >> rest) || (mutedField != 0 && mutedField != 1) ||
      !std::isfinite(levelField) || levelField < 0.0f || levelField > 1.0f) {
    writeFile();  // replaced by the state the device starts with
    return "microphone state in " + path + " unreadable; the microphone starts unmuted";
  }
  muted = mutedField == 1;
  level = levelField;
  return std::nullopt;
}

bool SimAudioInput::writeFile() const {
  if (path_.empty()) return true;
  // A new file renamed over the old one: a run stopped half-way never leaves half a state.
  const std::string temporary = path_ + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << (muted ? 1 : 0) << ' ' << level << '\n';
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path_.c_str()) == 0;
}

}  // namespace velvix::sim
