/*
 * Simulates the login-item service. While a failure is set, register and unregister return an
 * error with that text; otherwise they set the status and call changed only when it actually
 * moves.
 */
#include "Platform/Simulated/SimLoginItems.hpp"

namespace velvix::sim {

using platform::LoginItemError;
using platform::LoginItemStatus;

std::optional<LoginItemError> SimLoginItems::registerMainApp() {
  // Counted even when the call then fails.
  ++registerCalls_;
  if (failure_) return LoginItemError{"login item service: " + *failure_, *failure_};
  if (status_ != LoginItemStatus::Enabled) {
    status_ = LoginItemStatus::Enabled;
    if (changed) changed();
  }
  return std::nullopt;
}

std::optional<LoginItemError> SimLoginItems::unregisterMainApp() {
  if (failure_) return LoginItemError{"login item service: " + *failure_, *failure_};
  if (status_ != LoginItemStatus::NotRegistered) {
    status_ = LoginItemStatus::NotRegistered;
    if (changed) changed();
  }
  return std::nullopt;
}

}  // namespace velvix::sim
