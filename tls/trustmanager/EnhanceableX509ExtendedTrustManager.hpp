#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tls/model/TrustManagerParameters.hpp"
#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Lets a test trust a chain on its own before the delegate is asked; the delegate decides when the
// test says no. With the concealment flag set it reports no accepted issuers.
class EnhanceableX509ExtendedTrustManager : public DelegatingX509ExtendedTrustManager {
 public:
  using TrustManagerParametersPredicate = std::function<bool(const model::TrustManagerParameters&)>;

  // An empty predicate never trusts a chain by itself.
  EnhanceableX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager,
                                      TrustManagerParametersPredicate trustManagerParametersPredicate,
                                      bool shouldConcealTrustedCertificates);

  std::vector<X509Certificate> getAcceptedIssuers() const override;

 protected:
  void check(const TrustCheck& trustCheck) override;

 private:
  TrustManagerParametersPredicate trustManagerParametersPredicate;
  bool shouldConcealTrustedCertificates;
};

}  // namespace nl::morvane::ssl::trustmanager
