#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tls/trustmanager/CombinableX509TrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Trusts a chain as soon as one inner manager trusts it, consulting them in list order.
class CompositeX509ExtendedTrustManager : public X509ExtendedTrustManager, public CombinableX509TrustManager {
 public:
  // An absent element is refused with the missing-value message; the list may be empty.
  explicit CompositeX509ExtendedTrustManager(std::vector<std::shared_ptr<X509ExtendedTrustManager>> trustManagers);

  void checkClientTrusted(const Chain& chain, const std::string& authType) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType) override;
  // Every inner manager's issuers, in list order; duplicates stay.
  std::vector<X509Certificate> getAcceptedIssuers() const override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;

  const std::vector<std::shared_ptr<X509ExtendedTrustManager>>& getInnerTrustManagers() const override;

 private:
  const std::vector<std::shared_ptr<X509ExtendedTrustManager>> trustManagers;
};

}  // namespace nl::morvane::ssl::trustmanager
