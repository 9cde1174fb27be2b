#include "tls/hostnameverifier/EnhanceableHostnameVerifier.hpp"

#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::hostnameverifier {

using util::internal::ValidationUtils;

EnhanceableHostnameVerifier::EnhanceableHostnameVerifier(
    std::shared_ptr<tls::platform::ssl::HostnameVerifier> baseHostnameVerifier,
    HostnameVerifierPredicate hostnameVerifierPredicate)
    : baseHostnameVerifier(ValidationUtils::requireNotNull(std::move(baseHostnameVerifier),
                                                           ValidationUtils::missingValueMessage("HostnameVerifier"))),
      hostnameVerifierPredicate(ValidationUtils::requireNotNull(
          std::move(hostnameVerifierPredicate), ValidationUtils::missingValueMessage("HostnameVerifierPredicate"))) {}

bool EnhanceableHostnameVerifier::verify(const std::string& host, const tls::platform::ssl::SSLSession& sslSession) {
  return hostnameVerifierPredicate(host, sslSession) || baseHostnameVerifier->verify(host, sslSession);
}

}  // namespace nl::morvane::ssl::hostnameverifier
