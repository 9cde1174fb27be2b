/*
 * Adds nothing but a constructor, which hands the delegate to the forwarding base and its null
 * refusal.
 */
#include "tls/trustmanager/JdkX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

JdkX509ExtendedTrustManager::JdkX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)) {}

}  // namespace nl::morvane::ssl::trustmanager
