#pragma once

#include <memory>

#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"

namespace nl::morvane::ssl::sslcontext {

// The engine of a VantelSSLContext: the base context does the work, and everyone who asks for the
// parameters or a socket factory gets a copy of the held parameters, never the held object.
class VantelSSLContextSpi : public tls::platform::ssl::SSLContextSpi {
 public:
  using SSLContext = tls::platform::ssl::SSLContext;
  using SSLParameters = tls::platform::ssl::SSLParameters;

  // The base context must be present and initialised.
  VantelSSLContextSpi(std::shared_ptr<SSLContext> baseSslContext, SSLParameters baseSslParameters);

  // Ignores its arguments (the base context is initialised already) and writes a debug entry.
  void engineInit(const tls::platform::ssl::KeyManagers* keyManagers,
                  const tls::platform::ssl::TrustManagers* trustManagers) override;
  // A new VantelSSLSocketFactory over the base context with its own copy of the parameters.
  std::shared_ptr<tls::platform::ssl::SSLSocketFactory> engineGetSocketFactory() override;
  SSLParameters engineGetDefaultSSLParameters() override;
  SSLParameters engineGetSupportedSSLParameters() override;
  std::shared_ptr<tls::platform::ssl::SSLSessionContext> engineGetClientSessionContext() override;
  std::shared_ptr<tls::platform::ssl::SSLSessionContext> engineGetServerSessionContext() override;

 private:
  const std::shared_ptr<SSLContext> baseSslContext;
  const SSLParameters baseSslParameters;
};

}  // namespace nl::morvane::ssl::sslcontext
