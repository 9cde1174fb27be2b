#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// The base constructor refuses an absent delegate, which is why the methods below use trustManager
// without testing it.
DelegatingX509ExtendedTrustManager::DelegatingX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager)
    : DelegatingTrustManager(std::move(trustManager)) {}

}  // namespace nl::morvane::ssl::trustmanager
