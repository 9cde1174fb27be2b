#include "tls/trustmanager/CompositeX509ExtendedTrustManager.hpp"

#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::trustmanager {

using util::internal::ValidationUtils;

namespace {
// Runs inside the initializer list, so no composite can exist with a null manager, and
// checkTrusted may dereference the entries freely. An empty list and repeated managers pass.
std::vector<std::shared_ptr<X509ExtendedTrustManager>> checked(
    std::vector<std::shared_ptr<X509ExtendedTrustManager>> trustManagers) {
  for (const auto& trustManager : trustManagers) {
    ValidationUtils::requireNotNull(trustManager.get(), ValidationUtils::missingValueMessage("TrustManager"));
  }
  return trustManagers;
}
}  // namespace

CompositeX509ExtendedTrustManager::CompositeX509ExtendedTrustManager(
    std::vector<std::shared_ptr<X509ExtendedTrustManager>> managers)
    : trustManagers(checked(std::move(managers))) {}

void CompositeX509ExtendedTrustManager::check(const TrustCheck& trustCheck) {
  checkTrusted([&](X509ExtendedTrustManager& trustManager) { trustCheck.applyTo(trustManager); });
}

// Joins the lists in manager order without removing duplicates: managers returning [A, B] and [B]
// give [A, B, B].
std::vector<X509Certificate> CompositeX509ExtendedTrustManager::getAcceptedIssuers() const {
  std::vector<X509Certificate> issuers;
  for (const auto& trustManager : trustManagers) {
    // Held in a local so that begin and end below belong to the same vector.
    std::vector<X509Certificate> inner = trustManager->getAcceptedIssuers();
    issuers.insert(issuers.end(), inner.begin(), inner.end());
  }
  return issuers;
}

const std::vector<std::shared_ptr<X509ExtendedTrustManager>>& CompositeX509ExtendedTrustManager::getInnerTrustManagers()
    const {
  return trustManagers;
}

}  // namespace nl::morvane::ssl::trustmanager
