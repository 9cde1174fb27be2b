#pragma once

#include <vector>

#include "tls/trustmanager/ForwardingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// A placeholder type that the trust-manager builder recognises and uses on its own. It rejects every
// chain and reports no accepted issuers, so choosing it can never mean "trust everything".
class DummyX509ExtendedTrustManager : public ForwardingX509ExtendedTrustManager {
 public:
  std::vector<X509Certificate> getAcceptedIssuers() const override;

 protected:
  void check(const TrustCheck& trustCheck) override;
};

}  // namespace nl::morvane::ssl::trustmanager
