#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "tls/platform/core/ReadWriteLock.hpp"
#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Runs every operation of its delegate under the read side of a non-fair read-write lock whose read
// side is re-entrant. setTrustManager replaces the delegate under the write side, so a swap waits
// for the checks in flight and every later check sees the new delegate.
class HotSwappableX509ExtendedTrustManager : public DelegatingX509ExtendedTrustManager {
 public:
  explicit HotSwappableX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager);

  std::vector<X509Certificate> getAcceptedIssuers() const override;

  std::shared_ptr<X509ExtendedTrustManager> getInnerTrustManager() const override;
  // An absent trust manager is refused with the missing-value message; nothing changes then.
  void setTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager);

 protected:
  void check(const TrustCheck& trustCheck) override;

 private:
  template <class Supplier>
  auto getObjectSafely(Supplier&& supplier) const {
    return lock_.underReadLock(std::forward<Supplier>(supplier));
  }

  mutable tls::platform::core::ReadWriteLock lock_;
};

}  // namespace nl::morvane::ssl::trustmanager
