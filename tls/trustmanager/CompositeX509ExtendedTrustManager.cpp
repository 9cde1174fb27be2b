/*
 * Presents several trust managers as one. Each check overload wraps its arguments in a lambda and
 * gives it to the inherited checkTrusted, which walks the managers in constructor order by way of
 * getInnerTrustManagers and stops at the first acceptance. Accepted issuers are instead gathered
 * from all the managers.
 */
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

void CompositeX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType) {
  // Capturing by reference is enough because checkTrusted has finished with the lambda by the time
  // it returns.
  checkTrusted([&](X509ExtendedTrustManager& tm) { tm.checkClientTrusted(chain, authType); });
}

void CompositeX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType) {
  checkTrusted([&](X509ExtendedTrustManager& tm) { tm.checkServerTrusted(chain, authType); });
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

void CompositeX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                           Socket* socket) {
  // Calls the matching socket overload on the inner manager, so the connection is not lost on the
  // way.
  checkTrusted([&](X509ExtendedTrustManager& tm) { tm.checkClientTrusted(chain, authType, socket); });
}

void CompositeX509ExtendedTrustManager::checkClientTrusted(const Chain& chain, const std::string& authType,
                                                           SSLEngine* engine) {
  checkTrusted([&](X509ExtendedTrustManager& tm) { tm.checkClientTrusted(chain, authType, engine); });
}

void CompositeX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                           Socket* socket) {
  checkTrusted([&](X509ExtendedTrustManager& tm) { tm.checkServerTrusted(chain, authType, socket); });
}

void CompositeX509ExtendedTrustManager::checkServerTrusted(const Chain& chain, const std::string& authType,
                                                           SSLEngine* engine) {
  checkTrusted([&](X509ExtendedTrustManager& tm) { tm.checkServerTrusted(chain, authType, engine); });
}

// Returns a reference to the member, valid only as long as this composite lives. Copy the list if
// it has to outlast it.
const std::vector<std::shared_ptr<X509ExtendedTrustManager>>&
CompositeX509ExtendedTrustManager::getInnerTrustManagers() const {
  return trustManagers;
}

}  // namespace nl::morvane::ssl::trustmanager
