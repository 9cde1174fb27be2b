#include "tls/trustmanager/EnhanceableX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

using Base = DelegatingX509ExtendedTrustManager;

EnhanceableX509ExtendedTrustManager::EnhanceableX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager, TrustManagerParametersPredicate predicate, bool conceal)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)),
      trustManagerParametersPredicate(std::move(predicate)),
      shouldConcealTrustedCertificates(conceal) {}

void EnhanceableX509ExtendedTrustManager::check(const TrustCheck& trustCheck) {
  model::TrustManagerParameters parameters(trustCheck.chain, trustCheck.authType, trustCheck.socket, trustCheck.engine);
  if (trustManagerParametersPredicate && trustManagerParametersPredicate(parameters)) return;
  Base::check(trustCheck);
}

std::vector<X509Certificate> EnhanceableX509ExtendedTrustManager::getAcceptedIssuers() const {
  // Affects just the reported list; the checks take no notice of this flag.
  if (shouldConcealTrustedCertificates) return {};
  return Base::getAcceptedIssuers();
}

}  // namespace nl::morvane::ssl::trustmanager
