#pragma once

#include <string>
#include <vector>

#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::trustmanager {

// A placeholder type that the trust-manager builder recognises and uses on its own. It rejects every
// chain and reports no accepted issuers, so choosing it can never mean "trust everything".
class DummyX509ExtendedTrustManager : public X509ExtendedTrustManager {
 public:
  void checkClientTrusted(const Chain& chain, const std::string& authType) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType) override;
  std::vector<X509Certificate> getAcceptedIssuers() const override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
};

}  // namespace nl::morvane::ssl::trustmanager
