#pragma once

#include <memory>
#include <vector>

#include "tls/trustmanager/CombinableX509TrustManager.hpp"
#include "tls/trustmanager/ForwardingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Trusts a chain as soon as one inner manager trusts it, consulting them in list order.
class CompositeX509ExtendedTrustManager : public ForwardingX509ExtendedTrustManager, public CombinableX509TrustManager {
 public:
  // An absent element is refused with the missing-value message; the list may be empty.
  explicit CompositeX509ExtendedTrustManager(std::vector<std::shared_ptr<X509ExtendedTrustManager>> trustManagers);

  // Every inner manager's issuers, in list order; duplicates stay.
  std::vector<X509Certificate> getAcceptedIssuers() const override;

  const std::vector<std::shared_ptr<X509ExtendedTrustManager>>& getInnerTrustManagers() const override;

 protected:
  void check(const TrustCheck& trustCheck) override;

 private:
  const std::vector<std::shared_ptr<X509ExtendedTrustManager>> trustManagers;
};

}  // namespace nl::morvane::ssl::trustmanager
