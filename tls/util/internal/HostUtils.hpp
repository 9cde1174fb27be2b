#pragma once

#include <optional>
#include <string>

#include "tls/platform/net/Socket.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"

namespace nl::morvane::ssl::util::internal {

// Host and port of the peer of a connection.
class HostUtils final {
 public:
  HostUtils() = delete;

  struct HostAndPort {
    std::optional<std::string> host;  // absent when the connection object does not know it
    int port;                         // -1 when unknown
    bool operator==(const HostAndPort&) const = default;
  };

  // The host name of the socket's remote address (the name it was created with, else a reverse
  // look-up, else the numeric text) and the remote port. A socket without a remote address gives
  // an absent host and -1.
  static HostAndPort extractHostAndPort(const tls::platform::net::Socket& socket);
  // The engine's peer host and port as set when it was created.
  static HostAndPort extractHostAndPort(const tls::platform::ssl::SSLEngine& sslEngine);
};

}  // namespace nl::morvane::ssl::util::internal
