#pragma once

#include "tls/trustmanager/DelegatingTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Forwards all seven operations, with every argument unchanged, to an extended delegate.
class DelegatingX509ExtendedTrustManager : public DelegatingTrustManager<X509ExtendedTrustManager> {
 public:
  explicit DelegatingX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager);
};

}  // namespace nl::morvane::ssl::trustmanager
