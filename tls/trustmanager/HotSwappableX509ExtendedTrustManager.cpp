#include "tls/trustmanager/HotSwappableX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

using Base = DelegatingX509ExtendedTrustManager;
using tls::platform::core::ReadWriteLock;

HotSwappableX509ExtendedTrustManager::HotSwappableX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)) {}

void HotSwappableX509ExtendedTrustManager::check(const TrustCheck& trustCheck) {
  ReadWriteLock::ReadGuard guard(lock_);
  Base::check(trustCheck);
}

std::vector<X509Certificate> HotSwappableX509ExtendedTrustManager::getAcceptedIssuers() const {
  // The list is built while the read lock is held and returned by value, so it stays usable after
  // a later swap.
  return getObjectSafely([&] { return Base::getAcceptedIssuers(); });
}

std::shared_ptr<X509ExtendedTrustManager> HotSwappableX509ExtendedTrustManager::getInnerTrustManager() const {
  // Copies the shared pointer under the lock. The caller's copy keeps that delegate alive after a
  // swap but does not follow it to the new one.
  return getObjectSafely([&] { return trustManager; });
}

void HotSwappableX509ExtendedTrustManager::setTrustManager(std::shared_ptr<X509ExtendedTrustManager> replacement) {
  // Validated before the lock is taken, so a refused argument leaves the current delegate in place
  // and blocks nobody.
  replacement = util::internal::ValidationUtils::requireNotNull(
      std::move(replacement), util::internal::ValidationUtils::missingValueMessage("TrustManager"));
  // Declared ahead of the inner block so that it outlives the write guard.
  std::shared_ptr<X509ExtendedTrustManager> previous;
  {
    ReadWriteLock::WriteGuard guard(lock_);
    // With A installed and B passed in, trustManager becomes B and previous holds A, which is
    // destroyed at the end of this method unless someone else still shares it.
    previous = std::exchange(trustManager, std::move(replacement));
  }
  // previous is released outside the lock, in case it was the last reference.
}

}  // namespace nl::morvane::ssl::trustmanager
