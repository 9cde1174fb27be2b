#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tls/platform/ssl/HostnameVerifier.hpp"
#include "tls/platform/ssl/SSLSession.hpp"

namespace nl::morvane::ssl::hostnameverifier {

// A base verifier with an extra predicate that may accept a host the base refuses.
class EnhanceableHostnameVerifier final : public tls::platform::ssl::HostnameVerifier {
 public:
  using HostnameVerifierPredicate =
      std::function<bool(const std::string& host, const tls::platform::ssl::SSLSession& sslSession)>;

  // Both must be present: the system's invalid-argument error with the missing-value message
  // naming "HostnameVerifier", then "HostnameVerifierPredicate".
  EnhanceableHostnameVerifier(std::shared_ptr<tls::platform::ssl::HostnameVerifier> baseHostnameVerifier,
                              HostnameVerifierPredicate hostnameVerifierPredicate);

  // True when the predicate accepts or the base verifier does.
  bool verify(const std::string& host, const tls::platform::ssl::SSLSession& sslSession) override;

 private:
  std::shared_ptr<tls::platform::ssl::HostnameVerifier> baseHostnameVerifier;
  HostnameVerifierPredicate hostnameVerifierPredicate;
};

}  // namespace nl::morvane::ssl::hostnameverifier
