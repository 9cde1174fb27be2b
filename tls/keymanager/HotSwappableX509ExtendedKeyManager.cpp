/*
 * Hands each operation to the delegating base as a lambda that runs while the read lock is held,
 * so the delegate has finished its answer before the lock is released.
 */
#include "tls/keymanager/HotSwappableX509ExtendedKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

using Base = DelegatingX509ExtendedKeyManager;

HotSwappableX509ExtendedKeyManager::HotSwappableX509ExtendedKeyManager(
    std::shared_ptr<X509ExtendedKeyManager> keyManager)
    : DelegatingX509ExtendedKeyManager(std::move(keyManager)) {}

std::optional<std::string> HotSwappableX509ExtendedKeyManager::choose(const AliasChoice& choice) {
  // The qualified call bypasses virtual dispatch; an unqualified choose would come back here and
  // recurse.
  return getObjectSafely([&] { return Base::choose(choice); });
}

std::vector<X509Certificate> HotSwappableX509ExtendedKeyManager::getCertificateChain(const std::string& alias) {
  return getObjectSafely([&] { return Base::getCertificateChain(alias); });
}

std::shared_ptr<const PrivateKey> HotSwappableX509ExtendedKeyManager::getPrivateKey(const std::string& alias) {
  return getObjectSafely([&] { return Base::getPrivateKey(alias); });
}

}  // namespace nl::morvane::ssl::keymanager
