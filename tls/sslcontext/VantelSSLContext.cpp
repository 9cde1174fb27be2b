#include "tls/sslcontext/VantelSSLContext.hpp"

#include "tls/sslcontext/VantelSSLContextSpi.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::sslcontext {

namespace {

using util::internal::ValidationUtils;

const std::shared_ptr<tls::platform::ssl::SSLContext>& present(
    const std::shared_ptr<tls::platform::ssl::SSLContext>& sslContext) {
  if (!sslContext) throw tls::platform::IllegalArgumentException(ValidationUtils::missingValueMessage("SSLContext"));
  return sslContext;
}

}  // namespace

VantelSSLContext::VantelSSLContext(std::shared_ptr<tls::platform::ssl::SSLContext> baseSslContext,
                                   tls::platform::ssl::SSLParameters baseSslParameters)
    // Each argument checks for itself: their order of evaluation is not fixed.
    : SSLContext(std::make_shared<VantelSSLContextSpi>(present(baseSslContext), std::move(baseSslParameters)),
                 present(baseSslContext)->getProviderName(), present(baseSslContext)->getProtocol()) {}

}  // namespace nl::morvane::ssl::sslcontext
