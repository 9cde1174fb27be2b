#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

const std::shared_ptr<UnsafeX509ExtendedTrustManager>& UnsafeX509ExtendedTrustManager::getInstance() {
  // Uses new directly because std::make_shared could not reach the private constructor. The static
  // is initialised once, even under concurrent first calls.
  static const std::shared_ptr<UnsafeX509ExtendedTrustManager> instance(new UnsafeX509ExtendedTrustManager());
  return instance;
}

std::vector<X509Certificate> UnsafeX509ExtendedTrustManager::getAcceptedIssuers() const {
  return {};
}

void UnsafeX509ExtendedTrustManager::check(const TrustCheck&) {}

}  // namespace nl::morvane::ssl::trustmanager
