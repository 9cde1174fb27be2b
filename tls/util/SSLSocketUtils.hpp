#pragma once

#include <memory>

#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/socket/VantelSSLSocketFactory.hpp"

namespace nl::morvane::ssl::util {

class SSLSocketUtils final {
 public:
  SSLSocketUtils() = delete;

  // A socket factory over the context's own that sets the parameters on every socket it creates.
  static std::shared_ptr<socket::VantelSSLSocketFactory> createSslSocketFactory(
      tls::platform::ssl::SSLContext& sslContext, const tls::platform::ssl::SSLParameters& sslParameters);
};

}  // namespace nl::morvane::ssl::util
