#include "tls/SSLFactory.hpp"

#include <algorithm>

#include "tls/exception/GenericException.hpp"
#include "tls/platform/log/Logger.hpp"
#include "tls/sslcontext/VantelSSLContext.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/util/KeyManagerUtils.hpp"
#include "tls/util/SSLContextUtils.hpp"
#include "tls/util/SSLParametersUtils.hpp"
#include "tls/util/SSLSessionUtils.hpp"
#include "tls/util/TrustManagerUtils.hpp"
#include "tls/util/internal/StringUtils.hpp"

namespace nl::morvane::ssl {

namespace platform = tls::platform;
using util::internal::StringUtils;

namespace {

platform::log::Logger& logger() {
  static platform::log::Logger& instance = platform::log::LoggerFactory::getLogger("nl.morvane.ssl.SSLFactory");
  return instance;
}

// The configured names in their order without later duplicates, blanks and names the defaults lack.
std::vector<std::string> supportedOf(const std::vector<std::string>& configured,
                                     const std::optional<std::vector<std::string>>& defaults) {
  std::vector<std::string> kept;
  if (!defaults) return kept;
  for (const auto& name : configured)
    if (StringUtils::isNotBlank(name) && std::find(defaults->begin(), defaults->end(), name) != defaults->end() &&
        std::find(kept.begin(), kept.end(), name) == kept.end())
      kept.push_back(name);
  return kept;
}

}  // namespace

SSLFactory::Builder SSLFactory::builder() {
  return Builder();
}

std::shared_ptr<platform::ssl::SSLSocketFactory> SSLFactory::getSslSocketFactory() const {
  return sslMaterial.getSslContext()->getSocketFactory();
}

const std::shared_ptr<platform::ssl::SSLContext>& SSLFactory::getSslContext() const {
  return sslMaterial.getSslContext();
}

const std::shared_ptr<platform::ssl::X509ExtendedKeyManager>& SSLFactory::getKeyManager() const {
  return sslMaterial.getKeyManager();
}

const std::shared_ptr<platform::ssl::X509ExtendedTrustManager>& SSLFactory::getTrustManager() const {
  return sslMaterial.getTrustManager();
}

const std::shared_ptr<platform::ssl::HostnameVerifier>& SSLFactory::getHostnameVerifier() const {
  return sslMaterial.getHostnameVerifier();
}

const platform::ssl::SSLParameters& SSLFactory::getSslParameters() const {
  return sslMaterial.getSslParameters();
}

const std::vector<std::string>& SSLFactory::getCiphers() const {
  return sslMaterial.getCiphers();
}

const std::vector<std::string>& SSLFactory::getProtocols() const {
  return sslMaterial.getProtocols();
}

SSLFactory::Builder& SSLFactory::Builder::withTrustMaterial(std::shared_ptr<X509TrustManager> trustManager) {
  trustManagers.push_back(std::move(trustManager));
  return *this;
}

SSLFactory::Builder& SSLFactory::Builder::withUnsafeTrustMaterial() {
  return withTrustingAllCertificatesWithoutValidation();
}

SSLFactory::Builder& SSLFactory::Builder::withTrustingAllCertificatesWithoutValidation() {
  trustManagers.push_back(trustmanager::UnsafeX509ExtendedTrustManager::getInstance());
  logger().debug("UnsafeTrustManager is being used. Client/Server certificates will be accepted without validation.");
  return *this;
}

bool SSLFactory::Builder::isIdentityMaterialPresent() const {
  return !identities.empty() || !identityManagers.empty();
}

bool SSLFactory::Builder::isTrustMaterialPresent() const {
  return !trustStores.empty() || !trustManagers.empty();
}

SSLFactory SSLFactory::Builder::build() {
  if (!isIdentityMaterialPresent() && !isTrustMaterialPresent())
    throw exception::GenericSecurityException(
        "Could not create instance of SSLFactory because Identity and Trust material are not present. Please provide "
        "at least a Trust material.");

  // Without identity material the context presents no certificate of its own.
  std::shared_ptr<platform::ssl::X509ExtendedKeyManager> keyManager;
  if (isIdentityMaterialPresent()) keyManager = createKeyManager();
  std::shared_ptr<platform::ssl::X509ExtendedTrustManager> trustManager;
  if (isTrustMaterialPresent()) trustManager = createTrustManager();

  auto baseSslContext = util::SSLContextUtils::createSslContext(keyManager, trustManager, sslContextAlgorithm);
  if (sessionTimeoutInSeconds >= 0)
    util::SSLSessionUtils::updateSessionTimeout(*baseSslContext, sessionTimeoutInSeconds);
  if (sessionCacheSizeInBytes >= 0)
    util::SSLSessionUtils::updateSessionCacheSize(*baseSslContext, sessionCacheSizeInBytes);

  platform::ssl::SSLParameters baseSslParameters = createSslParameters(*baseSslContext);
  auto sslContext = std::make_shared<sslcontext::VantelSSLContext>(baseSslContext, baseSslParameters);

  auto sslMaterial = model::internal::SSLMaterial::Builder()
                         .withSslContext(sslContext)
                         .withKeyManager(keyManager)
                         .withTrustManager(trustManager)
                         .withHostnameVerifier(hostnameVerifier)
                         .withSslParameters(baseSslParameters)
                         .withCiphers(baseSslParameters.getCipherSuites().value_or(std::vector<std::string>{}))
                         .withProtocols(baseSslParameters.getProtocols().value_or(std::vector<std::string>{}))
                         .build();
  return SSLFactory(std::move(sslMaterial));
}

std::shared_ptr<platform::ssl::X509ExtendedKeyManager> SSLFactory::Builder::createKeyManager() const {
  return util::KeyManagerUtils::keyManagerBuilder()
      .withKeyManagers(identityManagers)
      .withIdentities(identities)
      .withSwappableKeyManager(swappableKeyManagerEnabled)
      .withLoggingKeyManager(loggingKeyManagerEnabled)
      .withIdentityRoute(preferredAliasToHost)
      .build();
}

std::shared_ptr<platform::ssl::X509ExtendedTrustManager> SSLFactory::Builder::createTrustManager() const {
  return util::TrustManagerUtils::trustManagerBuilder()
      .withTrustManagers(trustManagers)
      .withTrustStores(trustStores)
      .withSwappableTrustManager(swappableTrustManagerEnabled)
      .withLoggingTrustManager(loggingTrustManagerEnabled)
      .withTrustEnhancer(shouldConcealTrustedCertificates)
      .build();
}

platform::ssl::SSLParameters SSLFactory::Builder::createSslParameters(platform::ssl::SSLContext& sslContext) {
  platform::ssl::SSLParameters defaultSslParameters = sslContext.getDefaultSSLParameters();
  sslParameters.setCipherSuites(supportedOf(ciphers, defaultSslParameters.getCipherSuites()));
  sslParameters.setProtocols(supportedOf(protocols, defaultSslParameters.getProtocols()));
  return util::SSLParametersUtils::merge(sslParameters, defaultSslParameters, excludedCiphers, excludedProtocols);
}

}  // namespace nl::morvane::ssl
