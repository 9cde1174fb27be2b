/*
 * Turns a key store, or the built-in certificates when there is none, into a fixed list of trust
 * anchors and checks peer chains against it with OpenSSL. A factory from getInstance must go
 * through init before it can hand out its manager. The manager's check methods all end in
 * validate, which differs only by TLS role and by an optional host name. It builds a fresh OpenSSL
 * store for each call and reports a refusal by throwing; a normal return means the chain was
 * accepted.
 */
#include "tls/platform/ssl/TrustManagerFactory.hpp"

#include <cctype>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/net/InetSocketAddress.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/platform/ssl/SSLSocket.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"

namespace tls::platform::ssl {

namespace {

// The base constructor is protected, so getInstance needs this derived class to create a factory.
class PkixFactory : public TrustManagerFactory {
 public:
  PkixFactory() : TrustManagerFactory("PKIX") {}
};

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts are needed because tolower is undefined for negative char values.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The cast gives null for a null socket as well as for one that is not an SSLSocket; either way
// there is no host.
std::optional<std::string> hostOf(net::Socket* socket) {
  if (auto* s = dynamic_cast<SSLSocket*>(socket)) return s->getPeerHost();
  return std::nullopt;
}

std::optional<std::string> hostOf(SSLEngine* engine) {
  if (engine) return engine->getPeerHost();
  return std::nullopt;
}

}  // namespace

std::shared_ptr<TrustManagerFactory> TrustManagerFactory::getInstance(const std::string& algorithm) {
  if (equalsIgnoreCase(algorithm, "PKIX")) return std::make_shared<PkixFactory>();
  throw NoSuchAlgorithmException(algorithm + " TrustManagerFactory not available");
}

// manager_ is replaced only at the end, so a store that fails to read leaves an earlier manager in
// place. A store without certificate entries is accepted here, but validate then refuses every
// chain with "No trust anchors".
void TrustManagerFactory::init(const security::KeyStore* keyStore) {
  std::vector<x509::X509Certificate> anchors;
  if (!keyStore) {
    anchors = x509::BuiltinTrust::certificates();
  } else {
    try {
      for (const auto& alias : keyStore->aliases())
        if (keyStore->isCertificateEntry(alias))
          if (auto c = keyStore->getCertificate(alias)) anchors.push_back(*c);
    } catch (const KeyStoreException&) {
      // Passed on unchanged; the catch-all below would otherwise wrap it in a second
      // KeyStoreException.
      throw;
    } catch (...) {
      throw KeyStoreException(std::current_exception());
    }
  }
  manager_ = std::make_shared<PkixTrustManager>(std::move(anchors));
}

std::vector<std::shared_ptr<TrustManager>> TrustManagerFactory::getTrustManagers() const {
  if (!manager_) throw IllegalStateException("TrustManagerFactory is not initialized");
  return {manager_};
}

PkixTrustManager::PkixTrustManager(std::vector<x509::X509Certificate> anchors) : anchors_(std::move(anchors)) {}

void PkixTrustManager::validate(const Chain& chain, bool server, const std::optional<std::string>& host) const {
  if (chain.empty()) throw CertificateException("Empty certificate chain");
  if (anchors_.empty()) throw CertificateException("No trust anchors");
  ERR_clear_error();
  detail::StorePtr store(X509_STORE_new());
  detail::StoreCtxPtr ctx(X509_STORE_CTX_new());
  detail::X509StackPtr untrustedOwner(sk_X509_new_null());
  STACK_OF(X509)* untrusted = untrustedOwner.get();
  if (!store || !ctx || !untrusted) throw CertificateException("out of memory");
  // The store takes its own reference to each anchor.
  for (const auto& a : anchors_) X509_STORE_add_cert(store.get(), a.native());
  ERR_clear_error();  // duplicate anchors are not an error
  // The peer's other certificates are only candidates for building the path and give no trust by
  // themselves. For a chain of leaf and intermediate, just index 1 is pushed. The stack takes no
  // references, so chain must outlive the verification.
  for (std::size_t i = 1; i < chain.size(); ++i) sk_X509_push(untrusted, chain[i].native());
  if (X509_STORE_CTX_init(ctx.get(), store.get(), chain[0].native(), untrusted) != 1)
    throw CertificateException("cannot set up path validation: " + detail::takeError());
  // The purpose is the role of the peer, not ours: a server's chain is checked for server use.
  X509_STORE_CTX_set_purpose(ctx.get(), server ? X509_PURPOSE_SSL_SERVER : X509_PURPOSE_SSL_CLIENT);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // An anchor need not be self-signed: a trusted intermediate ends the path, as with the platform.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  if (host && !host->empty()) {
    // Addresses and names are matched against different certificate entries, so an IP literal must
    // not go through the host name check.
    if (net::InetSocketAddress::isIpLiteral(*host)) {
      std::string ip = *host;
      if (ip.size() > 2 && ip.front() == '[') ip = ip.substr(1, ip.size() - 2);
      X509_VERIFY_PARAM_set1_ip_asc(param, ip.c_str());
    } else {
      // With this flag a wildcard must be the whole label: "*.example.com" can match,
      // "w*.example.com" cannot.
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      X509_VERIFY_PARAM_set1_host(param, host->c_str(), host->size());
    }
  }
  int ok = X509_verify_cert(ctx.get());
  // The error code lives in the context, not in OpenSSL's error queue, so clearing the queue next
  // does not lose it.
  int error = X509_STORE_CTX_get_error(ctx.get());
  ERR_clear_error();
  if (ok != 1) {
    std::string reason = X509_verify_cert_error_string(error);
    // Date failures get their own exception types, so a caller can tell them from other path
    // errors.
    if (error == X509_V_ERR_CERT_HAS_EXPIRED) throw CertificateExpiredException(reason);
    if (error == X509_V_ERR_CERT_NOT_YET_VALID) throw CertificateNotYetValidException(reason);
    throw CertificateException(reason);
  }
}

void PkixTrustManager::checkClientTrusted(const Chain& chain, const std::string&) { validate(chain, false, std::nullopt); }
void PkixTrustManager::checkServerTrusted(const Chain& chain, const std::string&) { validate(chain, true, std::nullopt); }
void PkixTrustManager::checkClientTrusted(const Chain& chain, const std::string&, net::Socket*) {
  validate(chain, false, std::nullopt);
}
void PkixTrustManager::checkClientTrusted(const Chain& chain, const std::string&, SSLEngine*) {
  validate(chain, false, std::nullopt);
}
void PkixTrustManager::checkServerTrusted(const Chain& chain, const std::string&, net::Socket* socket) {
  validate(chain, true, hostOf(socket));
}
void PkixTrustManager::checkServerTrusted(const Chain& chain, const std::string&, SSLEngine* engine) {
  validate(chain, true, hostOf(engine));
}

}  // namespace tls::platform::ssl
