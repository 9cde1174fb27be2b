#include "tls/util/SSLSocketUtils.hpp"

namespace nl::morvane::ssl::util {

std::shared_ptr<socket::VantelSSLSocketFactory> SSLSocketUtils::createSslSocketFactory(
    tls::platform::ssl::SSLContext& sslContext, const tls::platform::ssl::SSLParameters& sslParameters) {
  return std::make_shared<socket::VantelSSLSocketFactory>(sslContext.getSocketFactory(), sslParameters);
}

}  // namespace nl::morvane::ssl::util
