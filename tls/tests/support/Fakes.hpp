/*
 * Answers questions about a TLS peer from values the test supplies, with no handshake or network
 * behind them. The session reads public fields that a test may change at any time, while the
 * engine and the socket take their peer data at construction. The engine shares ownership of the
 * session it is given, so later changes to that session show through the engine as well.
 */
#pragma once
// Stand-ins for the connection handles that the extended checks and key-manager choices receive,
// for tests that need a peer without a real connection.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tls/platform/net/Socket.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/platform/ssl/SSLSession.hpp"

namespace tls::test {

class FakeSession : public tls::platform::ssl::SSLSession {
 public:
  std::vector<std::string> serverNames;
  std::vector<tls::platform::x509::X509Certificate> peerChain;
  std::optional<std::string> peerHost;
  int peerPort = -1;
  bool valid = true;

  std::vector<std::uint8_t> getId() const override { return {1, 2, 3}; }
  std::vector<tls::platform::x509::X509Certificate> getPeerCertificates() const override { return peerChain; }
  std::optional<std::string> getPeerHost() const override { return peerHost; }
  int getPeerPort() const override { return peerPort; }
  std::vector<std::string> getRequestedServerNames() const override { return serverNames; }
  std::string getProtocol() const override { return "TLSv1.3"; }
  std::string getCipherSuite() const override { return "TLS_AES_128_GCM_SHA256"; }
  // This is the clock's epoch, so no result depends on when the test runs.
  std::chrono::system_clock::time_point getCreationTime() const override { return {}; }
  // Only the flag changes; the peer data stays readable after invalidation.
  void invalidate() override { valid = false; }
  bool isValid() const override { return valid; }
};

class FakeEngine : public tls::platform::ssl::SSLEngine {
 public:
  // Without arguments the engine describes an unknown peer: no host, port -1 and a null handshake
  // session.
  FakeEngine(std::optional<std::string> host = std::nullopt, int port = -1,
             std::shared_ptr<tls::platform::ssl::SSLSession> session = nullptr)
      : host_(std::move(host)), port_(port), session_(std::move(session)) {}
  std::optional<std::string> getPeerHost() const override { return host_; }
  int getPeerPort() const override { return port_; }
  std::shared_ptr<tls::platform::ssl::SSLSession> getHandshakeSession() const override { return session_; }
  bool getUseClientMode() const override { return true; }

 private:
  std::optional<std::string> host_;
  int port_;
  std::shared_ptr<tls::platform::ssl::SSLSession> session_;
};

// A socket that reports a remote address without any connection; with `throwOnAddress` every
// question about the peer fails, to show that a code path never asks.
class FakeSocket : public tls::platform::net::Socket {
 public:
  explicit FakeSocket(std::optional<tls::platform::net::InetSocketAddress> remote = std::nullopt, bool throwOnAddress = false)
      : throwOnAddress_(throwOnAddress) {
    // remote_ is inherited, so it cannot appear in the initializer list and is assigned here
    // instead.
    remote_ = std::move(remote);
  }
  bool isConnected() const override {
    // Throwing before remote_ is read makes the failure independent of whether an address was
    // supplied.
    if (throwOnAddress_) throw std::logic_error("the peer was examined");
    return remote_.has_value();
  }
  std::optional<tls::platform::net::InetSocketAddress> getRemoteSocketAddress() const override {
    if (throwOnAddress_) throw std::logic_error("the peer was examined");
    return remote_;
  }
  // A missing remote address gives port 0 here, not the -1 that the engine and session default to.
  int getPort() const override { return remote_ ? remote_->getPort() : 0; }

 private:
  bool throwOnAddress_;
};

}  // namespace tls::test
