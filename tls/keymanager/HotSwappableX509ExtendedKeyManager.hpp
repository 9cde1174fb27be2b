#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tls/keymanager/DelegatingX509ExtendedKeyManager.hpp"
#include "tls/platform/core/ReadWriteLock.hpp"

namespace nl::morvane::ssl::keymanager {

// Runs every operation of its delegate under the read side of a non-fair read-write lock whose read
// side is re-entrant; the lock is released also when the delegate fails.
class HotSwappableX509ExtendedKeyManager final : public DelegatingX509ExtendedKeyManager {
 public:
  explicit HotSwappableX509ExtendedKeyManager(std::shared_ptr<X509ExtendedKeyManager> keyManager);

  std::vector<X509Certificate> getCertificateChain(const std::string& alias) override;
  std::shared_ptr<const PrivateKey> getPrivateKey(const std::string& alias) override;

 protected:
  std::optional<std::string> choose(const AliasChoice& choice) override;

 private:
  template <class Supplier>
  auto getObjectSafely(Supplier&& supplier) const {
    return lock_.underReadLock(std::forward<Supplier>(supplier));
  }

  mutable tls::platform::core::ReadWriteLock lock_;
};

}  // namespace nl::morvane::ssl::keymanager
