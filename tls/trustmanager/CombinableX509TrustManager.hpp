#pragma once

#include <memory>
#include <vector>

#include "tls/trustmanager/TrustManagerConsumer.hpp"
#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::trustmanager {

// A trust manager made of ordered inner managers. It does not derive from X509TrustManager itself:
// its implementer already is one, and a second base of that type would make the conversion to it
// ambiguous.
class CombinableX509TrustManager {
 public:
  virtual ~CombinableX509TrustManager() = default;

  virtual const std::vector<std::shared_ptr<X509ExtendedTrustManager>>& getInnerTrustManagers() const = 0;

  // Applies the consumer to each inner manager in order and returns at the first that accepts.
  // Refusals (CertificateException, or a run-time failure caused by an invalid algorithm parameter)
  // are collected; any other failure leaves at once. When none accepts: CertificateException
  // "None of the TrustManagers trust this certificate chain" with the refusals as suppressed failures.
  void checkTrusted(const TrustManagerConsumer& consumer) const;
};

}  // namespace nl::morvane::ssl::trustmanager
