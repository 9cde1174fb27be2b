/*
 * Lets code that expects an extended trust manager work with a plain one, by sending the socket
 * and engine overloads to the same two-argument checks. The wrapped manager's exceptions pass
 * through unchanged, so a refusal there is a refusal here.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tls/platform/ssl/TrustManager.hpp"

namespace tls::platform::ssl::detail {

// A plain X.509 trust manager seen through the extended interface; the peer is not passed on.
class PlainTrustAdaptor : public X509ExtendedTrustManager {
 public:
  // The pointer must not be null, since the methods use it unchecked.
  explicit PlainTrustAdaptor(std::shared_ptr<X509TrustManager> d) : d_(std::move(d)) {}
  void checkClientTrusted(const Chain& c, const std::string& a) override { d_->checkClientTrusted(c, a); }
  void checkServerTrusted(const Chain& c, const std::string& a) override { d_->checkServerTrusted(c, a); }
  std::vector<x509::X509Certificate> getAcceptedIssuers() const override { return d_->getAcceptedIssuers(); }
  void checkClientTrusted(const Chain& c, const std::string& a, net::Socket*) override { d_->checkClientTrusted(c, a); }
  void checkClientTrusted(const Chain& c, const std::string& a, SSLEngine*) override { d_->checkClientTrusted(c, a); }
  // This is the overload a client OpenSslSocket reaches from verifyPeer().
  void checkServerTrusted(const Chain& c, const std::string& a, net::Socket*) override { d_->checkServerTrusted(c, a); }
  void checkServerTrusted(const Chain& c, const std::string& a, SSLEngine*) override { d_->checkServerTrusted(c, a); }

 private:
  std::shared_ptr<X509TrustManager> d_;
};

}  // namespace tls::platform::ssl::detail
