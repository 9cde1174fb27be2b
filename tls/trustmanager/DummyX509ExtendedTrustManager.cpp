/*
 * Refuses in all six checks through one shared helper that throws, so the chain, the
 * authentication type and the connection are never read. Asking for the accepted issuers is the
 * one call that returns normally.
 */
#include "tls/trustmanager/DummyX509ExtendedTrustManager.hpp"

#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::trustmanager {

namespace {
// Keeps the exception type and text identical across the overloads; callers see an ordinary
// certificate rejection.
[[noreturn]] void reject() {
  throw tls::platform::CertificateException("DummyX509ExtendedTrustManager rejects every certificate chain");
}
}  // namespace

void DummyX509ExtendedTrustManager::checkClientTrusted(const Chain&, const std::string&) { reject(); }
void DummyX509ExtendedTrustManager::checkServerTrusted(const Chain&, const std::string&) { reject(); }
// Gives an empty list instead of throwing.
std::vector<X509Certificate> DummyX509ExtendedTrustManager::getAcceptedIssuers() const { return {}; }
void DummyX509ExtendedTrustManager::checkClientTrusted(const Chain&, const std::string&, Socket*) { reject(); }
void DummyX509ExtendedTrustManager::checkClientTrusted(const Chain&, const std::string&, SSLEngine*) { reject(); }
void DummyX509ExtendedTrustManager::checkServerTrusted(const Chain&, const std::string&, Socket*) { reject(); }
void DummyX509ExtendedTrustManager::checkServerTrusted(const Chain&, const std::string&, SSLEngine*) { reject(); }

}  // namespace nl::morvane::ssl::trustmanager
