#pragma once

#include <memory>
#include <string>

#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/TrustManager.hpp"

namespace nl::morvane::ssl::util {

// Creates and initialises a platform TLS context from key and trust managers.
class SSLContextUtils final {
 public:
  using SSLContext = tls::platform::ssl::SSLContext;
  using KeyManagers = tls::platform::ssl::KeyManagers;
  using TrustManagers = tls::platform::ssl::TrustManagers;

  SSLContextUtils() = delete;

  // A present manager becomes a one-element array, an absent one stays absent. Without a trust
  // manager the context uses the platform's default trust (the built-in certificates, checked for
  // real); without a key manager it presents no certificate of its own.
  static std::shared_ptr<SSLContext> createSslContext(
      const std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager>& keyManager,
      const std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager>& trustManager,
      const std::string& sslContextAlgorithm);
  // An unknown protocol name or managers the platform rejects: GenericSSLContextException with the
  // platform's failure as cause.
  static std::shared_ptr<SSLContext> createSslContext(const KeyManagers* keyManagers,
                                                      const TrustManagers* trustManagers,
                                                      const std::string& sslContextAlgorithm);
};

}  // namespace nl::morvane::ssl::util
