/*
 * Pairs each new context with an OpenSSL engine of its own, so init on one context leaves others
 * untouched; the name match is case-sensitive.
 */
#include "tls/platform/ssl/SSLContext.hpp"

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/ssl/detail/OpenSslContextSpi.hpp"

namespace tls::platform::ssl {

std::shared_ptr<SSLContext> SSLContext::getInstance(const std::string& protocol) {
  if (protocol != "TLS") throw NoSuchAlgorithmException(protocol + " SSLContext not available");
  return std::make_shared<SSLContext>(std::make_shared<detail::OpenSslContextSpi>(), "OpenSSL", protocol);
}

}  // namespace tls::platform::ssl
