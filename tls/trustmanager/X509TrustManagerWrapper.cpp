/*
 * Adapts a plain trust manager to the extended interface by reducing each connection-aware check
 * to its two-argument form.
 */
#include "tls/trustmanager/X509TrustManagerWrapper.hpp"

namespace nl::morvane::ssl::trustmanager {

X509TrustManagerWrapper::X509TrustManagerWrapper(std::shared_ptr<X509TrustManager> trustManager)
    : DelegatingTrustManager(std::move(trustManager)) {}

// The socket is left unnamed because the plain interface has no parameter for it; the delegate
// decides on the chain and authentication type alone.
void X509TrustManagerWrapper::checkClientTrusted(const Chain& chain, const std::string& authType, Socket*) {
  trustManager->checkClientTrusted(chain, authType);
}

void X509TrustManagerWrapper::checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine*) {
  trustManager->checkClientTrusted(chain, authType);
}

void X509TrustManagerWrapper::checkServerTrusted(const Chain& chain, const std::string& authType, Socket*) {
  trustManager->checkServerTrusted(chain, authType);
}

// The engine is never read, so a null one makes no difference.
void X509TrustManagerWrapper::checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine*) {
  trustManager->checkServerTrusted(chain, authType);
}

}  // namespace nl::morvane::ssl::trustmanager
