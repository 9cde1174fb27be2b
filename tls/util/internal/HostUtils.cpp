/*
 * Reads the peer's host and port from a socket or an engine into one common pair.
 */
#include "tls/util/internal/HostUtils.hpp"

namespace nl::morvane::ssl::util::internal {

HostUtils::HostAndPort HostUtils::extractHostAndPort(const tls::platform::net::Socket& socket) {
  std::optional<tls::platform::net::InetSocketAddress> remote = socket.getRemoteSocketAddress();
  // A socket that was never connected ends here, before the address is dereferenced.
  if (!remote) return {std::nullopt, -1};
  return {remote->getHostName(), remote->getPort()};
}

HostUtils::HostAndPort HostUtils::extractHostAndPort(const tls::platform::ssl::SSLEngine& sslEngine) {
  return {sslEngine.getPeerHost(), sslEngine.getPeerPort()};
}

}  // namespace nl::morvane::ssl::util::internal
