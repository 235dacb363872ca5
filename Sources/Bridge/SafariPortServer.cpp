/*
 * Registers the Safari message port once, then routes each request through serve, which filters
 * the data before the handler sees it and returns the handler's text as the reply.
 */
#include "Bridge/SafariPortServer.hpp"

#include "Platform/Utf8.hpp"
#include "Support/ProcessLog.hpp"

namespace velvix {

SafariPortServer::SafariPortServer(platform::MessagePorts& ports, MessageHandler onMessage,
                                   platform::MessagePorts::PeerCheck admits)
    : ports_(ports), onMessage_(std::move(onMessage)), admits_(std::move(admits)) {}

bool SafariPortServer::start() {
  // A repeated start keeps the existing port instead of registering the name again.
  if (port_) return true;
  // The message id is not examined: the handler always sends 0.
  port_ = ports_.createLocal(
      std::string(kPortName), [this](std::int32_t, std::string data) { return serve(data); }, admits_);
  if (!port_) {
    processLog("Velvix: failed to register Safari message port");
    return false;
  }
  return true;
}

std::optional<std::string> SafariPortServer::serve(const std::string& data) {
  // Rejected data and a missing handler both give no reply, not an empty one.
  if (data.empty() || data.size() > kMaxRequestBytes || !utf8::isValid(data)) return std::nullopt;
  return onMessage_ ? std::optional<std::string>(onMessage_(data)) : std::nullopt;
}

}  // namespace velvix
