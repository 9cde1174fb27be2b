#include "tls/socket/VantelSSLSocketFactory.hpp"

#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::socket {

using util::internal::ValidationUtils;

VantelSSLSocketFactory::VantelSSLSocketFactory(std::shared_ptr<tls::platform::ssl::SSLSocketFactory> sslSocketFactory,
                                               std::optional<SSLParameters> sslParameters)
    : sslSocketFactory(ValidationUtils::requireNotNull(std::move(sslSocketFactory),
                                                       ValidationUtils::missingValueMessage("SSLSocketFactory"))),
      sslParameters(*ValidationUtils::requireNotNull(std::move(sslParameters),
                                                     ValidationUtils::missingValueMessage("SSLParameters"))) {}

std::shared_ptr<VantelSSLSocketFactory::SSLSocket> VantelSSLSocketFactory::createSocket() {
  return withSslParameters(sslSocketFactory->createSocket());
}

std::shared_ptr<VantelSSLSocketFactory::SSLSocket> VantelSSLSocketFactory::createSocket(const std::string& host,
                                                                                        int port) {
  return withSslParameters(sslSocketFactory->createSocket(host, port));
}

std::shared_ptr<VantelSSLSocketFactory::SSLSocket> VantelSSLSocketFactory::createSocket(
    std::shared_ptr<tls::platform::net::Socket> socket, const std::string& host, int port, bool autoClose) {
  return withSslParameters(sslSocketFactory->createSocket(std::move(socket), host, port, autoClose));
}

std::vector<std::string> VantelSSLSocketFactory::getDefaultCipherSuites() const {
  return sslParameters.getCipherSuites().value_or(std::vector<std::string>{});
}

std::vector<std::string> VantelSSLSocketFactory::getSupportedCipherSuites() const {
  return sslSocketFactory->getSupportedCipherSuites();
}

std::shared_ptr<VantelSSLSocketFactory::SSLSocket> VantelSSLSocketFactory::withSslParameters(
    std::shared_ptr<SSLSocket> socket) const {
  socket->setSSLParameters(sslParameters);
  return socket;
}

}  // namespace nl::morvane::ssl::socket
