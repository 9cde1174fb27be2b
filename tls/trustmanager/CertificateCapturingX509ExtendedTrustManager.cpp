#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

using util::internal::ValidationUtils;

// A null collector is refused here with std::invalid_argument, so capture can dereference the
// pointer without a check of its own.
CertificateCapturingX509ExtendedTrustManager::CertificateCapturingX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager, std::shared_ptr<Collector> collector)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)),
      certificatesCollector(ValidationUtils::requireNotNull(
          std::move(collector), ValidationUtils::missingValueMessage("CertificatesCollector"))) {}

void CertificateCapturingX509ExtendedTrustManager::check(const TrustCheck& trustCheck) {
  if (!trustCheck.chain.empty()) certificatesCollector->addAll(trustCheck.chain);
  DelegatingX509ExtendedTrustManager::check(trustCheck);
}

}  // namespace nl::morvane::ssl::trustmanager
