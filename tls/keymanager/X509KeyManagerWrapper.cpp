/*
 * Hands the plain delegate to the template base, whose choose selects the plain form of askOf.
 */
#include "tls/keymanager/X509KeyManagerWrapper.hpp"

namespace nl::morvane::ssl::keymanager {

X509KeyManagerWrapper::X509KeyManagerWrapper(std::shared_ptr<X509KeyManager> keyManager)
    : DelegatingKeyManager(std::move(keyManager)) {}

}  // namespace nl::morvane::ssl::keymanager
