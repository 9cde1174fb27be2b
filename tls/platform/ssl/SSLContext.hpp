#pragma once
// TLS contexts by protocol name, initialised with key and trust managers. The context's
// operations forward to its engine (SSLContextSpi), which subclasses may replace.
#include <memory>
#include <string>
#include <vector>

#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/platform/ssl/SSLSessionContext.hpp"
#include "tls/platform/ssl/SSLSocketFactory.hpp"
#include "tls/platform/ssl/TrustManager.hpp"

namespace tls::platform::ssl {

using KeyManagers = std::vector<std::shared_ptr<KeyManager>>;
using TrustManagers = std::vector<std::shared_ptr<TrustManager>>;

class SSLContextSpi {
 public:
  virtual ~SSLContextSpi() = default;
  // Null arrays: no key material; the PKIX trust manager over the built-in trusted certificates.
  virtual void engineInit(const KeyManagers* keyManagers, const TrustManagers* trustManagers) = 0;
  virtual std::shared_ptr<SSLSocketFactory> engineGetSocketFactory() = 0;
  virtual SSLParameters engineGetDefaultSSLParameters() = 0;
  virtual SSLParameters engineGetSupportedSSLParameters() = 0;
  virtual std::shared_ptr<SSLSessionContext> engineGetClientSessionContext() = 0;
  virtual std::shared_ptr<SSLSessionContext> engineGetServerSessionContext() = 0;
};

class SSLContext {
 public:
  SSLContext(std::shared_ptr<SSLContextSpi> spi, std::string providerName, std::string protocol)
      : spi_(std::move(spi)), provider_(std::move(providerName)), protocol_(std::move(protocol)) {}
  virtual ~SSLContext() = default;

  // Only "TLS"; anything else: NoSuchAlgorithmException("<protocol> SSLContext not available").
  static std::shared_ptr<SSLContext> getInstance(const std::string& protocol);

  // The first X.509 key manager and the first X.509 trust manager of the arrays are used.
  // KeyManagementException when the context was initialised before.
  void init(const KeyManagers* keyManagers, const TrustManagers* trustManagers) {
    spi_->engineInit(keyManagers, trustManagers);
  }
  std::shared_ptr<SSLSocketFactory> getSocketFactory() { return spi_->engineGetSocketFactory(); }
  SSLParameters getDefaultSSLParameters() { return spi_->engineGetDefaultSSLParameters(); }
  SSLParameters getSupportedSSLParameters() { return spi_->engineGetSupportedSSLParameters(); }
  std::shared_ptr<SSLSessionContext> getClientSessionContext() { return spi_->engineGetClientSessionContext(); }
  std::shared_ptr<SSLSessionContext> getServerSessionContext() { return spi_->engineGetServerSessionContext(); }
  const std::string& getProtocol() const noexcept { return protocol_; }
  const std::string& getProviderName() const noexcept { return provider_; }

 private:
  std::shared_ptr<SSLContextSpi> spi_;
  std::string provider_;
  std::string protocol_;
};

}  // namespace tls::platform::ssl
