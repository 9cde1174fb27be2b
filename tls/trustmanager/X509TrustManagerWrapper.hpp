#pragma once

#include "tls/trustmanager/DelegatingTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Lets a plain trust manager stand where an extended one is needed: the socket and engine
// variants call the plain checks and drop the connection object.
class X509TrustManagerWrapper : public DelegatingTrustManager<X509TrustManager> {
 public:
  explicit X509TrustManagerWrapper(std::shared_ptr<X509TrustManager> trustManager);

  using DelegatingTrustManager::checkClientTrusted;
  using DelegatingTrustManager::checkServerTrusted;
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
};

}  // namespace nl::morvane::ssl::trustmanager
