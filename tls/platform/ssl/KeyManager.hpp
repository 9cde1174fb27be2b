/*
 * Defines how the TLS layer asks an application for its own certificate and key. A choosing call
 * returns an alias, or nothing when no key suits, and the chain and private key are then fetched
 * by that alias. The extended class adds the same choice for an engine in place of a socket.
 */
#pragma once
// Key-manager contracts.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/security/Key.hpp"
#include "tls/platform/x509/X500Principal.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::net {
class Socket;
}

namespace tls::platform::ssl {

class SSLEngine;

class KeyManager {
 public:
  virtual ~KeyManager() = default;
};

class X509KeyManager : public KeyManager {
 public:
  // Client and server differ in the first argument: a client gets the whole list of key types,
  // while for a server each call covers one type.
  virtual std::optional<std::string> chooseClientAlias(const std::vector<std::string>& keyTypes,
                                                       const std::vector<x509::X500Principal>& issuers,
                                                       net::Socket* socket) = 0;  // 1
  virtual std::optional<std::string> chooseServerAlias(const std::string& keyType,
                                                       const std::vector<x509::X500Principal>& issuers,
                                                       net::Socket* socket) = 0;  // 2
  // Empty when the alias is unknown.
  virtual std::vector<x509::X509Certificate> getCertificateChain(const std::string& alias) = 0;  // 3
  // Null when the alias is unknown.
  virtual std::shared_ptr<const security::PrivateKey> getPrivateKey(const std::string& alias) = 0;  // 4
};

class X509ExtendedKeyManager : public X509KeyManager {
 public:
  // Not pure, so a class that only serves sockets need not override it; the default offers no
  // alias.
  virtual std::optional<std::string> chooseEngineClientAlias(const std::vector<std::string>&,
                                                             const std::vector<x509::X500Principal>&,
                                                             SSLEngine*) {
    return std::nullopt;
  }  // 5
  virtual std::optional<std::string> chooseEngineServerAlias(const std::string&,
                                                             const std::vector<x509::X500Principal>&,
                                                             SSLEngine*) {
    return std::nullopt;
  }  // 6
};

}  // namespace tls::platform::ssl
