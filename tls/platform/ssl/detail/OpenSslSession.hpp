/*
 * Carries the facts of one TLS session in public fields, which the socket fills in, and hands out
 * copies of them through the getters. Invalidating clears a flag and then takes the session out of
 * the cache that owns it.
 */
#pragma once
// A session as a socket records it after its handshake (or during it, for the checks).
// Platform sources only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/ssl/SSLSession.hpp"
#include "tls/platform/ssl/SSLSessionContext.hpp"

namespace tls::platform::ssl::detail {

class OpenSslSession : public SSLSession {
 public:
  std::vector<std::uint8_t> id;
  std::vector<x509::X509Certificate> peerChain;
  std::optional<std::string> peerHost;
  int peerPort = -1;
  std::vector<std::string> serverNames;
  std::string protocol;
  std::string cipherSuite;
  std::chrono::system_clock::time_point created = std::chrono::system_clock::now();
  // Weak, so a session does not keep its cache alive. It stays unset for the snapshots made during
  // a handshake.
  std::weak_ptr<SSLSessionContext> owner;
  // Atomic, because one thread may invalidate a session while another asks isValid().
  std::atomic<bool> valid{true};

  std::vector<std::uint8_t> getId() const override { return id; }
  std::vector<x509::X509Certificate> getPeerCertificates() const override { return peerChain; }
  std::optional<std::string> getPeerHost() const override { return peerHost; }
  int getPeerPort() const override { return peerPort; }
  std::vector<std::string> getRequestedServerNames() const override { return serverNames; }
  std::string getProtocol() const override { return protocol; }
  std::string getCipherSuite() const override { return cipherSuite; }
  std::chrono::system_clock::time_point getCreationTime() const override { return created; }
  void invalidate() override {
    valid = false;
    // When no owner was set, or the cache is gone, lock() gives null and just the flag changes.
    if (auto o = owner.lock()) o->remove(id);
  }
  bool isValid() const override { return valid; }
};

}  // namespace tls::platform::ssl::detail
