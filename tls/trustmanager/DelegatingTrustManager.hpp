#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "tls/trustmanager/ForwardingX509ExtendedTrustManager.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::trustmanager {

// Forwards every check and the accepted issuers to one delegate, which is a plain or an extended
// trust manager as the subclass fixes it. An extended delegate gets each check in the same slot with
// the same peer; a plain one gets the plain check of the same side, without the peer.
template <class T>
class DelegatingTrustManager : public ForwardingX509ExtendedTrustManager {
 public:
  // Returned by value: a caller that changes it never changes what the delegate reports.
  std::vector<X509Certificate> getAcceptedIssuers() const override { return trustManager->getAcceptedIssuers(); }

  virtual std::shared_ptr<T> getInnerTrustManager() const { return trustManager; }

 protected:
  explicit DelegatingTrustManager(std::shared_ptr<T> delegate)
      : trustManager(util::internal::ValidationUtils::requireNotNull(
            std::move(delegate), util::internal::ValidationUtils::missingValueMessage("TrustManager"))) {}

  void check(const TrustCheck& trustCheck) override { trustCheck.applyTo(*trustManager); }

  std::shared_ptr<T> trustManager;
};

extern template class DelegatingTrustManager<X509TrustManager>;
extern template class DelegatingTrustManager<X509ExtendedTrustManager>;

}  // namespace nl::morvane::ssl::trustmanager
