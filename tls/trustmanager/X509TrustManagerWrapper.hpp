#pragma once

#include "tls/trustmanager/DelegatingTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Lets a plain trust manager stand where an extended one is needed: the socket and engine
// variants call the plain checks and drop the connection object.
class X509TrustManagerWrapper : public DelegatingTrustManager<X509TrustManager> {
 public:
  explicit X509TrustManagerWrapper(std::shared_ptr<X509TrustManager> trustManager);
};

}  // namespace nl::morvane::ssl::trustmanager
