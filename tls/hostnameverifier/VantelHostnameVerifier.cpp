#include "tls/hostnameverifier/VantelHostnameVerifier.hpp"

namespace nl::morvane::ssl::hostnameverifier {

const std::shared_ptr<VantelHostnameVerifier>& VantelHostnameVerifier::getInstance() {
  static const std::shared_ptr<VantelHostnameVerifier> instance(new VantelHostnameVerifier());
  return instance;
}

bool VantelHostnameVerifier::verify(const std::string& host, const tls::platform::ssl::SSLSession& sslSession) {
  return tls::platform::ssl::matchesPeerCertificate(host, sslSession);
}

}  // namespace nl::morvane::ssl::hostnameverifier
