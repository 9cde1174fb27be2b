#pragma once
// What a context engine shares with the socket factories and sockets it hands out. Platform sources only.
#include <memory>

#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/platform/ssl/SSLSessionContext.hpp"
#include "tls/platform/ssl/TrustManager.hpp"

namespace tls::platform::ssl::detail {

struct ContextState {
  platform::detail::SslCtxPtr ctx;
  std::shared_ptr<X509ExtendedTrustManager> trustManager;
  std::shared_ptr<X509KeyManager> keyManager;
  std::shared_ptr<SSLSessionContext> clientSessions = std::make_shared<SSLSessionContext>();
  std::shared_ptr<SSLSessionContext> serverSessions = std::make_shared<SSLSessionContext>();
  SSLParameters defaults;
  bool initialised = false;
};

}  // namespace tls::platform::ssl::detail
