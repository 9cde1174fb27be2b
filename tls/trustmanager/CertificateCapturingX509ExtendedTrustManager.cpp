/*
 * Adds recording to a delegating trust manager. The six check overloads share one pattern: pass
 * the chain to capture, then call the base overload with the same arguments. The verdict is the
 * base's alone, because its return or exception goes to the caller unchanged.
 */
#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

using Base = DelegatingX509ExtendedTrustManager;
using util::internal::ValidationUtils;

// A null collector is refused here with std::invalid_argument, so capture can dereference the
// pointer without a check of its own.
CertificateCapturingX509ExtendedTrustManager::CertificateCapturingX509ExtendedTrustManager(
    std::shared_ptr<X509ExtendedTrustManager> trustManager, std::shared_ptr<Collector> collector)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)),
      certificatesCollector(ValidationUtils::requireNotNull(
          std::move(collector), ValidationUtils::missingValueMessage("CertificatesCollector"))) {}

// An empty chain leaves the collector untouched, and the check still goes on to the base.
void CertificateCapturingX509ExtendedTrustManager::capture(const Chain& chain) {
  if (!chain.empty()) certificatesCollector->addAll(chain);
}

void CertificateCapturingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain,
                                                                      const std::string& authType) {
  // Must come before the base call, which throws on rejection; placed after it, rejected chains
  // would never be recorded.
  capture(chain);
  // The Base qualifier is essential: an unqualified call would pick this same override again and
  // recurse without end.
  Base::checkClientTrusted(chain, authType);
}

void CertificateCapturingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain,
                                                                      const std::string& authType) {
  capture(chain);
  Base::checkServerTrusted(chain, authType);
}

void CertificateCapturingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain,
                                                                      const std::string& authType, Socket* socket) {
  capture(chain);
  // The socket is passed along so that the inner check still sees the connection, which the
  // two-argument overload would lose.
  Base::checkClientTrusted(chain, authType, socket);
}

void CertificateCapturingX509ExtendedTrustManager::checkClientTrusted(const Chain& chain,
                                                                      const std::string& authType,
                                                                      SSLEngine* engine) {
  capture(chain);
  Base::checkClientTrusted(chain, authType, engine);
}

void CertificateCapturingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain,
                                                                      const std::string& authType, Socket* socket) {
  capture(chain);
  Base::checkServerTrusted(chain, authType, socket);
}

void CertificateCapturingX509ExtendedTrustManager::checkServerTrusted(const Chain& chain,
                                                                      const std::string& authType,
                                                                      SSLEngine* engine) {
  capture(chain);
  // The engine goes along for the same reason as the socket in the overload above.
  Base::checkServerTrusted(chain, authType, engine);
}

}  // namespace nl::morvane::ssl::trustmanager
