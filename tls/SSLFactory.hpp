#pragma once
// The library's entry point: identity and trust material and TLS settings in, one ready TLS context
// with its socket factories out.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tls/hostnameverifier/VantelHostnameVerifier.hpp"
#include "tls/keymanager/KeyManagerTypes.hpp"
#include "tls/model/KeyStoreHolder.hpp"
#include "tls/model/internal/SSLMaterial.hpp"
#include "tls/platform/security/KeyStore.hpp"
#include "tls/platform/ssl/HostnameVerifier.hpp"
#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/platform/ssl/SSLSocketFactory.hpp"
#include "tls/platform/ssl/TrustManager.hpp"

namespace nl::morvane::ssl {

// Immutable; may be shared between threads.
class SSLFactory {
 public:
  class Builder;

  static Builder builder();

  // A new socket factory on every call, whose sockets carry the factory's parameters.
  std::shared_ptr<tls::platform::ssl::SSLSocketFactory> getSslSocketFactory() const;
  const std::shared_ptr<tls::platform::ssl::SSLContext>& getSslContext() const;
  // Null without identity material.
  const std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager>& getKeyManager() const;
  // Null without trust material.
  const std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager>& getTrustManager() const;
  const std::shared_ptr<tls::platform::ssl::HostnameVerifier>& getHostnameVerifier() const;
  // The parameters in force and their two arrays.
  const tls::platform::ssl::SSLParameters& getSslParameters() const;
  const std::vector<std::string>& getCiphers() const;
  const std::vector<std::string>& getProtocols() const;

 private:
  explicit SSLFactory(model::internal::SSLMaterial sslMaterial) : sslMaterial(std::move(sslMaterial)) {}

  model::internal::SSLMaterial sslMaterial;
};

// Filled, built once and dropped; used by one thread.
class SSLFactory::Builder {
 public:
  using X509TrustManager = tls::platform::ssl::X509TrustManager;

  // Appended in call order; duplicates stay.
  Builder& withTrustMaterial(std::shared_ptr<X509TrustManager> trustManager);
  // The shared permissive trust manager: every peer certificate is accepted without validation.
  Builder& withUnsafeTrustMaterial();
  Builder& withTrustingAllCertificatesWithoutValidation();

  // GenericSecurityException when neither identity nor trust material was given. Failures of the
  // trust-manager builder, the context creation and the session settings reach the caller unchanged.
  SSLFactory build();

 private:
  friend class SSLFactory;
  Builder() = default;

  bool isIdentityMaterialPresent() const;
  bool isTrustMaterialPresent() const;
  std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager> createKeyManager() const;
  std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager> createTrustManager() const;
  tls::platform::ssl::SSLParameters createSslParameters(tls::platform::ssl::SSLContext& sslContext);

  std::string sslContextAlgorithm = "TLS";
  std::shared_ptr<tls::platform::ssl::HostnameVerifier> hostnameVerifier =
      hostnameverifier::VantelHostnameVerifier::getInstance();
  // Identity material has no setter in this system: only its defaults are ever read.
  std::vector<model::KeyStoreHolder> identities;
  std::vector<std::shared_ptr<tls::platform::ssl::X509KeyManager>> identityManagers;
  std::vector<std::shared_ptr<tls::platform::security::KeyStore>> trustStores;
  std::vector<std::shared_ptr<X509TrustManager>> trustManagers;
  keymanager::IdentityRoute preferredAliasToHost;
  tls::platform::ssl::SSLParameters sslParameters;
  std::vector<std::string> protocols;
  std::vector<std::string> ciphers;
  std::vector<std::string> excludedProtocols;
  std::vector<std::string> excludedCiphers;
  int sessionTimeoutInSeconds = -1;
  int sessionCacheSizeInBytes = -1;
  bool swappableKeyManagerEnabled = false;
  bool loggingKeyManagerEnabled = false;
  bool swappableTrustManagerEnabled = false;
  bool loggingTrustManagerEnabled = false;
  bool shouldConcealTrustedCertificates = false;
};

}  // namespace nl::morvane::ssl
