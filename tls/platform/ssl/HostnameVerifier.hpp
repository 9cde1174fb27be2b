#pragma once
#include <string>

#include "tls/platform/ssl/SSLSession.hpp"

namespace tls::platform::ssl {

class HostnameVerifier {
 public:
  virtual ~HostnameVerifier() = default;
  virtual bool verify(const std::string& host, const SSLSession& session) = 0;
};

// True when the session's peer leaf certificate matches the host name (no partial wildcards) or IP literal.
bool matchesPeerCertificate(const std::string& host, const SSLSession& session);

}  // namespace tls::platform::ssl
