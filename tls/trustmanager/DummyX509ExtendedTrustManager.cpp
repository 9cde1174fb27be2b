#include "tls/trustmanager/DummyX509ExtendedTrustManager.hpp"

#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::trustmanager {

std::vector<X509Certificate> DummyX509ExtendedTrustManager::getAcceptedIssuers() const {
  return {};
}

void DummyX509ExtendedTrustManager::check(const TrustCheck&) {
  throw tls::platform::CertificateException("DummyX509ExtendedTrustManager rejects every certificate chain");
}

}  // namespace nl::morvane::ssl::trustmanager
