/*
 * Sets up the OpenSSL context behind a TLS context and installs the chosen trust and key managers.
 * The constructor fixes the session and verification settings and reads the defaults from the
 * result. engineInit may succeed only once, and socket factories are refused until then. Factories
 * receive the same shared state, so it lives on while they hold it.
 */
#include "tls/platform/ssl/detail/OpenSslContextSpi.hpp"

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/ssl/TrustManagerFactory.hpp"
#include "tls/platform/ssl/detail/CipherSuites.hpp"
#include "tls/platform/ssl/detail/OpenSslSocket.hpp"
#include "tls/platform/ssl/detail/OpenSslSocketFactory.hpp"
#include "tls/platform/ssl/detail/PlainTrustAdaptor.hpp"

namespace tls::platform::ssl::detail {

using platform::detail::takeError;

OpenSslContextSpi::OpenSslContextSpi() : state_(std::make_shared<ContextState>()) {
  ERR_clear_error();
  state_->ctx.reset(SSL_CTX_new_ex(nullptr, nullptr, TLS_method()));
  if (!state_->ctx) throw NoSuchAlgorithmException("TLS SSLContext not available: " + takeError());
  // No resumption on either side: a resumed session would present no certificates.
  SSL_CTX_set_session_cache_mode(state_->ctx.get(), SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(state_->ctx.get(), SSL_OP_NO_TICKET);
  // SSL_OP_NO_TICKET alone does not stop a TLS 1.3 server from sending stateful tickets; a count
  // of 0 does.
  SSL_CTX_set_num_tickets(state_->ctx.get(), 0);
  SSL_CTX_set_session_id_context(state_->ctx.get(), reinterpret_cast<const unsigned char*>("tls"), 3);
  // On the server side this also makes OpenSSL ask the client for a certificate.
  SSL_CTX_set_verify(state_->ctx.get(), SSL_VERIFY_PEER, nullptr);
  // The callback replaces OpenSSL's built-in chain verification.
  SSL_CTX_set_cert_verify_callback(state_->ctx.get(), verifyBridge, nullptr);
  // Comes last because the defaults are read back from the configured context.
  state_->defaults = computeDefaults();
}

// The managers are chosen into locals first, so an exception on the way leaves the state
// uninitialised and init can be tried again. Null elements and managers of other kinds are
// skipped.
void OpenSslContextSpi::engineInit(const KeyManagers* keyManagers, const TrustManagers* trustManagers) {
  std::lock_guard lock(mutex_);
  if (state_->initialised) throw KeyManagementException("the context is already initialized");
  std::shared_ptr<X509ExtendedTrustManager> tm;
  if (trustManagers) {
    for (const auto& t : *trustManagers) {
      // This cast comes first so that a manager with the socket and engine variants is used
      // directly, without the adaptor.
      if (auto ext = std::dynamic_pointer_cast<X509ExtendedTrustManager>(t)) {
        tm = ext;
        break;
      }
      if (auto plain = std::dynamic_pointer_cast<X509TrustManager>(t)) {
        tm = std::make_shared<PlainTrustAdaptor>(plain);
        break;
      }
    }
  }
  if (!tm) {
    // No trust material: the real path check over the built-in certificates, never "accept all".
    auto factory = TrustManagerFactory::getInstance(TrustManagerFactory::getDefaultAlgorithm());
    factory->init(nullptr);
    tm = std::dynamic_pointer_cast<X509ExtendedTrustManager>(factory->getTrustManagers().at(0));
  }
  std::shared_ptr<X509KeyManager> km;
  if (keyManagers)
    for (const auto& k : *keyManagers)
      if ((km = std::dynamic_pointer_cast<X509KeyManager>(k))) break;
  state_->trustManager = std::move(tm);
  state_->keyManager = km;
  // Without a key manager no callback is set, and the context has no certificate to present.
  if (km) SSL_CTX_set_cert_cb(state_->ctx.get(), certBridge, nullptr);
  state_->initialised = true;
}

std::shared_ptr<SSLSocketFactory> OpenSslContextSpi::engineGetSocketFactory() {
  requireInitialised();
  return std::make_shared<OpenSslSocketFactory>(state_);
}

// Works before init, as it needs only the OpenSSL context made in the constructor.
SSLParameters OpenSslContextSpi::engineGetSupportedSSLParameters() {
  SSLParameters p;
  p.setCipherSuites(cipherNames(state_->ctx.get()).all);
  std::vector<std::string> protocols;
  for (auto [name, v] : kProtocols) protocols.emplace_back(name);
  p.setProtocols(protocols);
  return p;
}

void OpenSslContextSpi::requireInitialised() {
  std::lock_guard lock(mutex_);
  if (!state_->initialised) throw IllegalStateException("SSLContext is not initialized");
}

SSLParameters OpenSslContextSpi::computeDefaults() {
  SSLParameters p;
  // If no connection can be made, the cipher suites stay absent rather than empty.
  if (platform::detail::SslPtr ssl{SSL_new(state_->ctx.get())}) {
    SSL_set_connect_state(ssl.get());
    p.setCipherSuites(supportedSuitesOf(ssl.get()));
  }
  // OpenSSL returns 0 for a bound that is not set, so 0 must not be compared as a version.
  int lo = SSL_CTX_get_min_proto_version(state_->ctx.get());
  int hi = SSL_CTX_get_max_proto_version(state_->ctx.get());
  uint64_t options = SSL_CTX_get_options(state_->ctx.get());
  int level = SSL_CTX_get_security_level(state_->ctx.get());
  std::vector<std::string> protocols;
  const std::pair<int, uint64_t> masks[] = {{TLS1_3_VERSION, SSL_OP_NO_TLSv1_3},
                                            {TLS1_2_VERSION, SSL_OP_NO_TLSv1_2},
                                            {TLS1_1_VERSION, SSL_OP_NO_TLSv1_1},
                                            {TLS1_VERSION, SSL_OP_NO_TLSv1}};
  for (auto [name, v] : kProtocols) {
    uint64_t mask = 0;
    for (auto [mv, m] : masks)
      if (mv == v) mask = m;
    // With lo at TLS 1.2 and hi at 0, "TLSv1.3" and "TLSv1.2" pass unless an option bit turns them
    // off; the older two are dropped.
    if ((lo != 0 && v < lo) || (hi != 0 && v > hi) || (options & mask)) continue;
    // Versions below TLS 1.2 are listed only at security level 0, even when the bounds admit them.
    if (v < TLS1_2_VERSION && level > 0) continue;
    protocols.emplace_back(name);
  }
  p.setProtocols(protocols);
  ERR_clear_error();
  return p;
}

}  // namespace tls::platform::ssl::detail
