#include "tls/sslcontext/VantelSSLContextSpi.hpp"

#include "tls/platform/log/Logger.hpp"
#include "tls/util/SSLParametersUtils.hpp"
#include "tls/util/SSLSocketUtils.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::sslcontext {

namespace {

tls::platform::log::Logger& logger() {
  static tls::platform::log::Logger& instance =
      tls::platform::log::LoggerFactory::getLogger("nl.morvane.ssl.sslcontext.VantelSSLContextSpi");
  return instance;
}

}  // namespace

using util::internal::ValidationUtils;

VantelSSLContextSpi::VantelSSLContextSpi(std::shared_ptr<SSLContext> baseSslContext, SSLParameters baseSslParameters)
    : baseSslContext(ValidationUtils::requireNotNull(std::move(baseSslContext),
                                                     ValidationUtils::missingValueMessage("SSLContext"))),
      baseSslParameters(std::move(baseSslParameters)) {}

void VantelSSLContextSpi::engineInit(const tls::platform::ssl::KeyManagers*, const tls::platform::ssl::TrustManagers*) {
  logger().debug("The provided parameters are being ignored as the SSLContext has already been initialized");
}

std::shared_ptr<tls::platform::ssl::SSLSocketFactory> VantelSSLContextSpi::engineGetSocketFactory() {
  return util::SSLSocketUtils::createSslSocketFactory(*baseSslContext, engineGetDefaultSSLParameters());
}

VantelSSLContextSpi::SSLParameters VantelSSLContextSpi::engineGetDefaultSSLParameters() {
  return util::SSLParametersUtils::copy(baseSslParameters);
}

VantelSSLContextSpi::SSLParameters VantelSSLContextSpi::engineGetSupportedSSLParameters() {
  return baseSslContext->getSupportedSSLParameters();
}

std::shared_ptr<tls::platform::ssl::SSLSessionContext> VantelSSLContextSpi::engineGetClientSessionContext() {
  return baseSslContext->getClientSessionContext();
}

std::shared_ptr<tls::platform::ssl::SSLSessionContext> VantelSSLContextSpi::engineGetServerSessionContext() {
  return baseSslContext->getServerSessionContext();
}

}  // namespace nl::morvane::ssl::sslcontext
