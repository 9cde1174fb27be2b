/*
 * Passes the four connection-aware checks straight to the extended delegate, while the
 * two-argument checks and the accepted issuers come from the template base. Nothing is caught
 * here, so a rejection reaches the caller as the exception the delegate threw.
 */
#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// The base constructor refuses an absent delegate, which is why the methods below use trustManager
// without testing it.
DelegatingX509ExtendedTrustManager::DelegatingX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager)
    : DelegatingTrustManager(std::move(trustManager)) {}

void DelegatingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                            Socket* socket) {
  // The pointer's static type selects the matching overload on the delegate, even when the pointer
  // is null.
  trustManager->checkClientTrusted(chain, authType, socket);
}

void DelegatingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                            SSLEngine* engine) {
  trustManager->checkClientTrusted(chain, authType, engine);
}

void DelegatingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                            Socket* socket) {
  trustManager->checkServerTrusted(chain, authType, socket);
}

void DelegatingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                            SSLEngine* engine) {
  trustManager->checkServerTrusted(chain, authType, engine);
}

}  // namespace nl::morvane::ssl::trustmanager
