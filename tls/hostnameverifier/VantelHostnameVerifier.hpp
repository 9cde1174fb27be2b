#pragma once

#include <memory>
#include <string>

#include "tls/platform/ssl/HostnameVerifier.hpp"
#include "tls/platform/ssl/SSLSession.hpp"

namespace nl::morvane::ssl::hostnameverifier {

// The SSL factory's default verifier: true when the session's peer leaf certificate matches the
// host name (no partial wildcards) or IP literal. One shared instance.
class VantelHostnameVerifier final : public tls::platform::ssl::HostnameVerifier {
 public:
  static const std::shared_ptr<VantelHostnameVerifier>& getInstance();

  bool verify(const std::string& host, const tls::platform::ssl::SSLSession& sslSession) override;

 private:
  VantelHostnameVerifier() = default;
};

}  // namespace nl::morvane::ssl::hostnameverifier
