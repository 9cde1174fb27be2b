#pragma once

#include <memory>

#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Records every presented chain, in chain order and in one append, into a list shared with its
// creator, then lets the base trust manager decide. A rejected chain stays recorded.
class CertificateCapturingX509ExtendedTrustManager : public DelegatingX509ExtendedTrustManager {
 public:
  using Collector = tls::platform::core::CopyOnWriteList<X509Certificate>;

  CertificateCapturingX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager,
                                               std::shared_ptr<Collector> certificatesCollector);

 protected:
  void check(const TrustCheck& trustCheck) override;

 private:
  std::shared_ptr<Collector> certificatesCollector;
};

}  // namespace nl::morvane::ssl::trustmanager
