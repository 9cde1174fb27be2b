#pragma once
// Our own TLS server role on loopback, for tests that need the server side of a handshake made by
// the library (server session contexts, client-authentication flags), and a key manager that
// always offers one fixed certificate.
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "testing/Pki.hpp"
#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLSocket.hpp"
#include "tls/platform/ssl/SSLSocketFactory.hpp"

namespace tls::test {

// Offers the alias "fixed" on both sides: the certificate (and the issuers after it) with its key.
class FixedKeyManager : public tls::platform::ssl::X509ExtendedKeyManager {
 public:
  explicit FixedKeyManager(std::vector<fixtures::Cert> chain) : chain_(std::move(chain)) {}
  std::optional<std::string> chooseClientAlias(const std::vector<std::string>&,
                                               const std::vector<tls::platform::x509::X500Principal>&,
                                               tls::platform::net::Socket*) override {
    return "fixed";
  }
  std::optional<std::string> chooseServerAlias(const std::string&,
                                               const std::vector<tls::platform::x509::X500Principal>&,
                                               tls::platform::net::Socket*) override {
    return "fixed";
  }
  std::vector<tls::platform::x509::X509Certificate> getCertificateChain(const std::string& alias) override;
  std::shared_ptr<const tls::platform::security::PrivateKey> getPrivateKey(const std::string& alias) override;

 private:
  std::vector<fixtures::Cert> chain_;
};

// Accepts one connection on 127.0.0.1 (ephemeral port), layers a server-mode socket of the factory
// over it, lets `prepare` adjust it, and runs the handshake. Waits at most 10 s for the client.
class LoopbackServerHandshake {
 public:
  using Prepare = std::function<void(tls::platform::ssl::SSLSocket&)>;
  explicit LoopbackServerHandshake(std::shared_ptr<tls::platform::ssl::SSLSocketFactory> factory, Prepare prepare = {});
  ~LoopbackServerHandshake();
  LoopbackServerHandshake(const LoopbackServerHandshake&) = delete;
  LoopbackServerHandshake& operator=(const LoopbackServerHandshake&) = delete;

  int port() const { return port_; }
  // Waits for the server side to finish; its socket (open) or the failure it met.
  std::shared_ptr<tls::platform::ssl::SSLSocket> join();
  std::exception_ptr failure() const { return failure_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::shared_ptr<tls::platform::ssl::SSLSocket> socket_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tls::test
