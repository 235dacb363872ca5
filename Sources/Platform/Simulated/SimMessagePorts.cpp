/*
 * Keeps a registry of named request handlers for this simulated world, shared by pointer with
 * every port made from it. A local port holds its name in the registry until it is destroyed. A
 * remote port looks its name up again on each request, so it sees registrations and removals made
 * after it was created.
 */
#include "Platform/Simulated/SimMessagePorts.hpp"

namespace velvix::sim {

using platform::PortStatus;
using Ports = std::map<std::string, platform::MessagePorts::Handler>;

namespace {

class SimLocalPort final : public platform::LocalPort {
 public:
  SimLocalPort(std::weak_ptr<Ports> ports, std::string name)
      : ports_(std::move(ports)), name_(std::move(name)) {}
  ~SimLocalPort() override {
    // Only the name is erased, whichever handler is registered under it now. Nothing is done if
    // the registry is already gone.
    if (auto ports = ports_.lock()) ports->erase(name_);
  }

 private:
  std::weak_ptr<Ports> ports_;
  std::string name_;
};

class SimRemotePort final : public platform::RemotePort {
 public:
  SimRemotePort(std::weak_ptr<Ports> ports, std::string name)
      : ports_(std::move(ports)), name_(std::move(name)) {}
  Reply sendRequest(std::int32_t messageID, std::string_view data, double, double) override {
    auto ports = ports_.lock();
    // An invalidated port, or a registry that no longer exists, answers isInvalid without calling
    // any handler.
    if (!valid_ || !ports) return {PortStatus::isInvalid, std::nullopt};
    auto port = ports->find(name_);
    // The name may have been unregistered since this port was created, so the lookup is repeated
    // on every request.
    if (port == ports->end()) return {PortStatus::isInvalid, std::nullopt};
    auto handler = port->second;  // a handler may unregister its own port
    return {PortStatus::success, handler(messageID, std::string(data))};
  }
  void invalidate() override { valid_ = false; }

 private:
  std::weak_ptr<Ports> ports_;
  std::string name_;
  bool valid_ = true;
};

}  // namespace

// The requests of this world come from this process itself, which a port's owner always admits.
std::unique_ptr<platform::LocalPort> SimMessagePorts::createLocal(const std::string& name, Handler handler,
                                                                  PeerCheck) {
  // A duplicate name, or one claimed by another process, yields no port and leaves the
  // registration count unchanged.
  if (heldElsewhere.contains(name) || ports_->contains(name)) return nullptr;
  (*ports_)[name] = std::move(handler);
  ++registrations;
  return std::make_unique<SimLocalPort>(ports_, name);
}

std::unique_ptr<platform::RemotePort> SimMessagePorts::createRemote(const std::string& name) {
  // Only a name registered at this moment gives a port.
  if (!ports_->contains(name)) return nullptr;
  return std::make_unique<SimRemotePort>(ports_, name);
}

}  // namespace velvix::sim
