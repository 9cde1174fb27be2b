/*
 * Hands the extended delegate to the template base, which refuses an absent one and does the
 * forwarding.
 */
#include "tls/keymanager/DelegatingX509ExtendedKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

DelegatingX509ExtendedKeyManager::DelegatingX509ExtendedKeyManager(std::shared_ptr<X509ExtendedKeyManager> keyManager)
    : DelegatingKeyManager(std::move(keyManager)) {}

}  // namespace nl::morvane::ssl::keymanager
