#include "tls/util/SSLContextUtils.hpp"

#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::util {

namespace platform = tls::platform;

std::shared_ptr<SSLContextUtils::SSLContext> SSLContextUtils::createSslContext(
    const std::shared_ptr<platform::ssl::X509ExtendedKeyManager>& keyManager,
    const std::shared_ptr<platform::ssl::X509ExtendedTrustManager>& trustManager,
    const std::string& sslContextAlgorithm) {
  KeyManagers keyManagers;
  TrustManagers trustManagers;
  if (keyManager) keyManagers.push_back(keyManager);
  if (trustManager) trustManagers.push_back(trustManager);
  return createSslContext(keyManager ? &keyManagers : nullptr, trustManager ? &trustManagers : nullptr,
                          sslContextAlgorithm);
}

std::shared_ptr<SSLContextUtils::SSLContext> SSLContextUtils::createSslContext(const KeyManagers* keyManagers,
                                                                               const TrustManagers* trustManagers,
                                                                               const std::string& sslContextAlgorithm) {
  try {
    auto sslContext = SSLContext::getInstance(sslContextAlgorithm);
    sslContext->init(keyManagers, trustManagers);
    return sslContext;
  } catch (const platform::NoSuchAlgorithmException&) {
    throw exception::GenericSSLContextException(std::current_exception());
  } catch (const platform::NoSuchProviderException&) {
    throw exception::GenericSSLContextException(std::current_exception());
  } catch (const platform::KeyManagementException&) {
    throw exception::GenericSSLContextException(std::current_exception());
  }
}

}  // namespace nl::morvane::ssl::util
