/*
 * Keeps the whole state of a TLS context behind one shared pointer and answers from it. The
 * default parameters and the two session contexts are handed straight out of that state.
 */
#pragma once
// The context engine over OpenSSL behind SSLContext::getInstance("TLS"). Platform sources only.
#include <memory>
#include <mutex>

#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/detail/ContextState.hpp"

namespace tls::platform::ssl::detail {

class OpenSslContextSpi : public SSLContextSpi {
 public:
  // NoSuchAlgorithmException when OpenSSL cannot make a TLS context.
  OpenSslContextSpi();

  void engineInit(const KeyManagers* keyManagers, const TrustManagers* trustManagers) override;
  std::shared_ptr<SSLSocketFactory> engineGetSocketFactory() override;
  // Returned by value, so a caller may change its copy without altering the context's defaults.
  SSLParameters engineGetDefaultSSLParameters() override { return state_->defaults; }
  SSLParameters engineGetSupportedSSLParameters() override;
  std::shared_ptr<SSLSessionContext> engineGetClientSessionContext() override { return state_->clientSessions; }
  std::shared_ptr<SSLSessionContext> engineGetServerSessionContext() override { return state_->serverSessions; }

 private:
  void requireInitialised();
  SSLParameters computeDefaults();

  std::mutex mutex_;
  // Shared, so a holder of this pointer keeps the state alive after the engine itself is gone.
  std::shared_ptr<ContextState> state_;
};

}  // namespace tls::platform::ssl::detail
