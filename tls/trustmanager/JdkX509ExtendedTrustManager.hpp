#pragma once

#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Marks the platform's default trust manager (the built-in trusted certificates); behaves exactly
// like its delegating base.
class JdkX509ExtendedTrustManager : public DelegatingX509ExtendedTrustManager {
 public:
  explicit JdkX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager);
};

}  // namespace nl::morvane::ssl::trustmanager
