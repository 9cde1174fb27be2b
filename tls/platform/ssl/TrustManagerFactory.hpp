#pragma once
// The trust-manager factory (algorithm "PKIX") and its certificate-path-checking trust manager.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/security/KeyStore.hpp"
#include "tls/platform/ssl/TrustManager.hpp"

namespace tls::platform::ssl {

class TrustManagerFactory {
 public:
  virtual ~TrustManagerFactory() = default;

  static std::string getDefaultAlgorithm() { return "PKIX"; }
  // Only "PKIX" (any case); anything else: NoSuchAlgorithmException("<alg> TrustManagerFactory not available").
  static std::shared_ptr<TrustManagerFactory> getInstance(const std::string& algorithm);

  const std::string& getAlgorithm() const noexcept { return algorithm_; }
  // Anchors: the store's trusted-certificate entries; a null store means the built-in trusted
  // certificates. KeyStoreException when the store cannot be read.
  virtual void init(const security::KeyStore* keyStore);
  // IllegalStateException before init.
  virtual std::vector<std::shared_ptr<TrustManager>> getTrustManagers() const;

 protected:
  explicit TrustManagerFactory(std::string algorithm) : algorithm_(std::move(algorithm)) {}

 private:
  std::string algorithm_;
  std::shared_ptr<TrustManager> manager_;
};

// Certificate-path validation over fixed anchors: chain building, validity, signatures,
// basicConstraints and key usage for the TLS role, and the peer's host name in the variants that
// get a connected SSLSocket or an engine that knows its peer host. No revocation checks.
class PkixTrustManager : public X509ExtendedTrustManager {
 public:
  explicit PkixTrustManager(std::vector<x509::X509Certificate> anchors);

  void checkClientTrusted(const Chain& chain, const std::string& authType) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType) override;
  std::vector<x509::X509Certificate> getAcceptedIssuers() const override { return anchors_; }
  void checkClientTrusted(const Chain& chain, const std::string& authType, net::Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, net::Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;

 private:
  void validate(const Chain& chain, bool server, const std::optional<std::string>& host) const;
  std::vector<x509::X509Certificate> anchors_;
};

}  // namespace tls::platform::ssl
