#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/platform/security/KeyStore.hpp"
#include "tls/platform/ssl/TrustManager.hpp"
#include "tls/platform/ssl/TrustManagerFactory.hpp"
#include "tls/trustmanager/EnhanceableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/validator/ChainAndAuthTypeValidator.hpp"
#include "tls/trustmanager/validator/ChainAndAuthTypeWithSSLEngineValidator.hpp"
#include "tls/trustmanager/validator/ChainAndAuthTypeWithSocketValidator.hpp"

namespace nl::morvane::ssl::util {

// Turns trust material into one extended trust manager and layers the library's managers around it.
class TrustManagerUtils final {
 public:
  using X509TrustManager = tls::platform::ssl::X509TrustManager;
  using X509ExtendedTrustManager = tls::platform::ssl::X509ExtendedTrustManager;
  using KeyStore = tls::platform::security::KeyStore;
  using TrustManagerFactory = tls::platform::ssl::TrustManagerFactory;
  using CertificatesCollector = tls::platform::core::CopyOnWriteList<tls::platform::x509::X509Certificate>;

  class TrustManagerBuilder;

  TrustManagerUtils() = delete;

  // A new builder given the managers, then build; all options off.
  template <class T>
  static std::shared_ptr<X509ExtendedTrustManager> combine(const std::vector<std::shared_ptr<T>>& trustManagers);

  // The platform's default trust manager (the built-in trusted certificates), marked as such.
  static std::shared_ptr<X509ExtendedTrustManager> createTrustManagerWithJdkTrustedCertificates();
  // An absent trust store selects the built-in trusted certificates.
  static std::shared_ptr<X509ExtendedTrustManager> createTrustManager(const std::shared_ptr<KeyStore>& trustStore);
  // An unknown algorithm: GenericTrustManagerException made from the platform's failure.
  static std::shared_ptr<X509ExtendedTrustManager> createTrustManager(const std::shared_ptr<KeyStore>& trustStore,
                                                                      const std::string& algorithm);
  // A key-store failure: GenericTrustManagerException made from the platform's failure.
  static std::shared_ptr<X509ExtendedTrustManager> createTrustManager(
      const std::shared_ptr<KeyStore>& trustStore, const std::shared_ptr<TrustManagerFactory>& trustManagerFactory);
  // The factory's X.509 managers combined into one; none: "Input does not contain TrustManager".
  static std::shared_ptr<X509ExtendedTrustManager> getTrustManager(const TrustManagerFactory& trustManagerFactory);

  static std::shared_ptr<X509ExtendedTrustManager> createLoggingTrustManager(std::shared_ptr<X509TrustManager> trustManager);
  static std::shared_ptr<X509ExtendedTrustManager> createSwappableTrustManager(std::shared_ptr<X509TrustManager> trustManager);
  // Over the shared permissive manager: every presented chain is accepted and recorded.
  static std::shared_ptr<X509ExtendedTrustManager> createCertificateCapturingTrustManager(
      std::shared_ptr<CertificatesCollector> certificatesCollector);
  static std::shared_ptr<X509ExtendedTrustManager> createCertificateCapturingTrustManager(
      std::shared_ptr<X509ExtendedTrustManager> baseTrustManager,
      std::shared_ptr<CertificatesCollector> certificatesCollector);

  static TrustManagerBuilder trustManagerBuilder();

 private:
  static std::shared_ptr<X509ExtendedTrustManager> wrapIfNeeded(std::shared_ptr<X509TrustManager> trustManager);
  static std::vector<std::shared_ptr<X509ExtendedTrustManager>> unwrapIfPossible(
      const std::shared_ptr<X509ExtendedTrustManager>& trustManager);
  static std::shared_ptr<X509ExtendedTrustManager> createEnhanceableTrustManager(
      std::shared_ptr<X509ExtendedTrustManager> baseTrustManager,
      trustmanager::EnhanceableX509ExtendedTrustManager::TrustManagerParametersPredicate predicate,
      bool shouldConcealTrustedCertificates);
};

// Collects managers and trust stores and builds the single trust manager of a TLS context: the
// permissive or dummy manager as an exclusive choice, else one manager or a flat composite, then
// the enhanceable, logging and hot-swappable layers in this order (hot-swappable outermost).
class TrustManagerUtils::TrustManagerBuilder {
 public:
  TrustManagerBuilder& withTrustManager(std::shared_ptr<X509TrustManager> trustManager);
  template <class T>
  TrustManagerBuilder& withTrustManagers(const std::vector<std::shared_ptr<T>>& trustManagers) {
    static_assert(std::is_base_of_v<X509TrustManager, T>);
    for (const auto& trustManager : trustManagers) withTrustManager(trustManager);
    return *this;
  }
  TrustManagerBuilder& withTrustStores(const std::vector<std::shared_ptr<KeyStore>>& trustStores);
  TrustManagerBuilder& withSwappableTrustManager(bool swappableTrustManagerEnabled);
  TrustManagerBuilder& withLoggingTrustManager(bool loggingTrustManagerEnabled);
  // Only a real bool selects this form, so a closure is never taken for a flag.
  template <class Bool>
    requires std::same_as<Bool, bool>
  TrustManagerBuilder& withTrustEnhancer(Bool shouldConcealTrustedCertificates) {
    return withConcealedTrustedCertificates(shouldConcealTrustedCertificates);
  }
  TrustManagerBuilder& withTrustEnhancer(trustmanager::validator::ChainAndAuthTypeValidator validator);
  TrustManagerBuilder& withTrustEnhancer(trustmanager::validator::ChainAndAuthTypeWithSocketValidator validator);
  TrustManagerBuilder& withTrustEnhancer(trustmanager::validator::ChainAndAuthTypeWithSSLEngineValidator validator);

  // GenericTrustManagerException "Input does not contain TrustManager" when no manager was given.
  std::shared_ptr<X509ExtendedTrustManager> build() const;

 private:
  TrustManagerBuilder& withConcealedTrustedCertificates(bool conceal);
  std::shared_ptr<X509ExtendedTrustManager> getUnsafeOrDummyTrustManagerIfConfigured() const;
  std::shared_ptr<X509ExtendedTrustManager> combine() const;
  std::shared_ptr<X509ExtendedTrustManager> createEnhanceableTrustManagerIfEnabled(
      const std::shared_ptr<X509ExtendedTrustManager>& baseTrustManager) const;

  std::vector<std::shared_ptr<X509ExtendedTrustManager>> trustManagers;
  bool swappableTrustManagerEnabled = false;
  bool loggingTrustManagerEnabled = false;
  bool shouldConcealTrustedCertificates = false;
  std::optional<trustmanager::validator::ChainAndAuthTypeValidator> chainAndAuthTypeValidator;
  std::optional<trustmanager::validator::ChainAndAuthTypeWithSocketValidator> chainAndAuthTypeWithSocketValidator;
  std::optional<trustmanager::validator::ChainAndAuthTypeWithSSLEngineValidator> chainAndAuthTypeWithSSLEngineValidator;
};

template <class T>
std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager> TrustManagerUtils::combine(
    const std::vector<std::shared_ptr<T>>& trustManagers) {
  return trustManagerBuilder().withTrustManagers(trustManagers).build();
}

}  // namespace nl::morvane::ssl::util
