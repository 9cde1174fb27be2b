/*
 * Accepts by returning normally, since a trust check signals rejection by throwing. The checks
 * have empty bodies and the class has no state of its own, so sharing the single instance between
 * threads needs no lock.
 */
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

const std::shared_ptr<UnsafeX509ExtendedTrustManager>& UnsafeX509ExtendedTrustManager::getInstance() {
  // Uses new directly because std::make_shared could not reach the private constructor. The static
  // is initialised once, even under concurrent first calls.
  static const std::shared_ptr<UnsafeX509ExtendedTrustManager> instance(new UnsafeX509ExtendedTrustManager());
  return instance;
}

void UnsafeX509ExtendedTrustManager::checkClientTrusted(const Chain&, const std::string&) {}
void UnsafeX509ExtendedTrustManager::checkServerTrusted(const Chain&, const std::string&) {}
// An empty list, although no chain is refused.
std::vector<X509Certificate> UnsafeX509ExtendedTrustManager::getAcceptedIssuers() const { return {}; }
void UnsafeX509ExtendedTrustManager::checkClientTrusted(const Chain&, const std::string&, Socket*) {}
void UnsafeX509ExtendedTrustManager::checkClientTrusted(const Chain&, const std::string&, SSLEngine*) {}
void UnsafeX509ExtendedTrustManager::checkServerTrusted(const Chain&, const std::string&, Socket*) {}
void UnsafeX509ExtendedTrustManager::checkServerTrusted(const Chain&, const std::string&, SSLEngine*) {}

}  // namespace nl::morvane::ssl::trustmanager
