#pragma once
// The platform's key-manager contract under the names this package uses, and the identity route.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/net/Socket.hpp"
#include "tls/platform/security/Key.hpp"
#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/platform/x509/X500Principal.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::ssl::keymanager {

using tls::platform::security::PrivateKey;
using tls::platform::ssl::X509ExtendedKeyManager;
using tls::platform::ssl::X509KeyManager;
using tls::platform::x509::X500Principal;
using tls::platform::x509::X509Certificate;
using Socket = tls::platform::net::Socket;
using SSLEngine = tls::platform::ssl::SSLEngine;

// One address of an identity route: the host and the port of a URI.
struct RouteAddress {
  std::optional<std::string> host;  // absent when the URI has no server-based authority
  int port = -1;                    // -1 when the URI names no port; none is derived from the scheme

  // A text that is not a valid URI raises the invalid-argument error (see UriUtils).
  static RouteAddress fromUri(const std::string& uri);
  bool operator==(const RouteAddress&) const = default;
};

// Key alias to the addresses for which that alias must be used. Ordered by alias, so that the
// route that wins when several apply does not depend on hashing.
using IdentityRoute = std::map<std::string, std::vector<RouteAddress>>;

}  // namespace nl::morvane::ssl::keymanager
