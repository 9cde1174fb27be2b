#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tls/trustmanager/TrustManagerTypes.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::trustmanager {

// Forwards the plain checks and the accepted issuers to one delegate, which is a plain or an
// extended trust manager as the subclass fixes it.
template <class T>
class DelegatingTrustManager : public X509ExtendedTrustManager {
 public:
  using X509ExtendedTrustManager::checkClientTrusted;
  using X509ExtendedTrustManager::checkServerTrusted;

  void checkClientTrusted(const Chain& chain, const std::string& authType) override {
    trustManager->checkClientTrusted(chain, authType);
  }
  void checkServerTrusted(const Chain& chain, const std::string& authType) override {
    trustManager->checkServerTrusted(chain, authType);
  }
  // Returned by value: a caller that changes it never changes what the delegate reports.
  std::vector<X509Certificate> getAcceptedIssuers() const override { return trustManager->getAcceptedIssuers(); }

  virtual std::shared_ptr<T> getInnerTrustManager() const { return trustManager; }

 protected:
  explicit DelegatingTrustManager(std::shared_ptr<T> delegate)
      : trustManager(util::internal::ValidationUtils::requireNotNull(
            std::move(delegate), util::internal::ValidationUtils::missingValueMessage("TrustManager"))) {}

  std::shared_ptr<T> trustManager;
};

extern template class DelegatingTrustManager<X509TrustManager>;
extern template class DelegatingTrustManager<X509ExtendedTrustManager>;

}  // namespace nl::morvane::ssl::trustmanager
