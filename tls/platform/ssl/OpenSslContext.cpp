// The TLS layer over OpenSSL: context engine, socket factory, sockets with a BIO over our TCP
// socket, sessions, and the bridges through which trust and key managers make every decision.
// No C++ exception crosses an OpenSSL callback: bridges store the failure and fail closed.
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/ssl/HostnameVerifier.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/TrustManagerFactory.hpp"

namespace tls::platform::ssl {

namespace {

using detail::takeError;

// --- cipher-suite and protocol names ---

struct CipherNames {
  // Split by version because OpenSSL sets TLS 1.3 suites through another call than the older ones,
  // and only the older ones go by names of its own.
  std::map<std::string, std::string> ianaToOpenSsl;  // TLS 1.2 and lower
  std::set<std::string> tls13;                       // IANA names, equal to OpenSSL's
  std::vector<std::string> all;                      // IANA names, OpenSSL's order
};

// Built once on first use and shared from then on. If the temporary context cannot be created, the
// tables stay empty, and setSSLParameters then rejects each suite as unsupported.
const CipherNames& cipherNames() {
  static const CipherNames names = [] {
    CipherNames n;
    SSL_CTX* ctx = SSL_CTX_new(TLS_method());
    if (ctx) {
      // Asks for the broadest list, unaffected by the security level, because these tables
      // translate and validate names; what is enabled is decided elsewhere.
      SSL_CTX_set_cipher_list(ctx, "ALL:COMPLEMENTOFALL:@SECLEVEL=0");
      STACK_OF(SSL_CIPHER)* list = SSL_CTX_get_ciphers(ctx);
      for (int i = 0; list && i < sk_SSL_CIPHER_num(list); ++i) {
        const SSL_CIPHER* c = sk_SSL_CIPHER_value(list, i);
        const char* iana = SSL_CIPHER_standard_name(c);
        if (!iana) continue;
        n.all.emplace_back(iana);
        if (std::string(SSL_CIPHER_get_version(c)) == "TLSv1.3")
          n.tls13.insert(iana);
        else
          n.ianaToOpenSsl[iana] = SSL_CIPHER_get_name(c);
      }
      SSL_CTX_free(ctx);
    }
    ERR_clear_error();
    return n;
  }();
  return names;
}

const std::pair<const char*, int> kProtocols[] = {
    {"TLSv1.3", TLS1_3_VERSION}, {"TLSv1.2", TLS1_2_VERSION}, {"TLSv1.1", TLS1_1_VERSION}, {"TLSv1", TLS1_VERSION}};

std::string join(const std::vector<std::string>& items, char sep) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

std::vector<std::string> supportedSuitesOf(SSL* ssl) {
  std::vector<std::string> out;
  // get1 returns a new stack of borrowed ciphers, so only the stack is freed, and that also works
  // for null.
  STACK_OF(SSL_CIPHER)* list = SSL_get1_supported_ciphers(ssl);
  for (int i = 0; list && i < sk_SSL_CIPHER_num(list); ++i)
    if (const char* iana = SSL_CIPHER_standard_name(sk_SSL_CIPHER_value(list, i))) out.emplace_back(iana);
  sk_SSL_CIPHER_free(list);
  return out;
}

// Lets a plain trust manager stand where an extended one is expected. The socket or engine is
// dropped, so the wrapped manager sees just the chain and the authentication type and cannot tell
// which connection they belong to.
class PlainTrustAdaptor : public X509ExtendedTrustManager {
 public:
  explicit PlainTrustAdaptor(std::shared_ptr<X509TrustManager> d) : d_(std::move(d)) {}
  void checkClientTrusted(const Chain& c, const std::string& a) override { d_->checkClientTrusted(c, a); }
  void checkServerTrusted(const Chain& c, const std::string& a) override { d_->checkServerTrusted(c, a); }
  std::vector<x509::X509Certificate> getAcceptedIssuers() const override { return d_->getAcceptedIssuers(); }
  void checkClientTrusted(const Chain& c, const std::string& a, net::Socket*) override { d_->checkClientTrusted(c, a); }
  void checkClientTrusted(const Chain& c, const std::string& a, SSLEngine*) override { d_->checkClientTrusted(c, a); }
  void checkServerTrusted(const Chain& c, const std::string& a, net::Socket*) override { d_->checkServerTrusted(c, a); }
  void checkServerTrusted(const Chain& c, const std::string& a, SSLEngine*) override { d_->checkServerTrusted(c, a); }

 private:
  std::shared_ptr<X509TrustManager> d_;
};

// --- state shared by a context and its sockets ---

struct ContextState {
  // Owned here and freed with the last holder of the state, so sockets and factories may outlive
  // the context object that made them.
  SSL_CTX* ctx = nullptr;
  std::shared_ptr<X509ExtendedTrustManager> trustManager;
  std::shared_ptr<X509KeyManager> keyManager;
  std::shared_ptr<SSLSessionContext> clientSessions = std::make_shared<SSLSessionContext>();
  std::shared_ptr<SSLSessionContext> serverSessions = std::make_shared<SSLSessionContext>();
  SSLParameters defaults;
  bool initialised = false;
  ~ContextState() { SSL_CTX_free(ctx); }
};

// One process-wide slot in which each SSL keeps a pointer to its socket; the constructor fills it
// and the callbacks read it. Being a function-local static, it is allocated once even with several
// threads.
int socketIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// --- sessions ---

class OpenSslSession : public SSLSession {
 public:
  std::vector<std::uint8_t> id;
  std::vector<x509::X509Certificate> peerChain;
  std::optional<std::string> peerHost;
  int peerPort = -1;
  std::vector<std::string> serverNames;
  std::string protocol;
  std::string cipherSuite;
  std::chrono::system_clock::time_point created = std::chrono::system_clock::now();
  // Weak, since the session context holds its sessions by shared_ptr and a strong pointer back
  // would keep both alive. A session not put into a context has no owner, and invalidate then only
  // clears the flag.
  std::weak_ptr<SSLSessionContext> owner;
  std::atomic<bool> valid{true};

  std::vector<std::uint8_t> getId() const override { return id; }
  std::vector<x509::X509Certificate> getPeerCertificates() const override { return peerChain; }
  std::optional<std::string> getPeerHost() const override { return peerHost; }
  int getPeerPort() const override { return peerPort; }
  std::vector<std::string> getRequestedServerNames() const override { return serverNames; }
  std::string getProtocol() const override { return protocol; }
  std::string getCipherSuite() const override { return cipherSuite; }
  std::chrono::system_clock::time_point getCreationTime() const override { return created; }
  void invalidate() override {
    valid = false;
    if (auto o = owner.lock()) o->remove(id);
  }
  bool isValid() const override { return valid; }
};

// --- the socket ---

class OpenSslSocket : public SSLSocket {
 public:
  OpenSslSocket(std::shared_ptr<ContextState> state, std::shared_ptr<net::Socket> transport, std::optional<std::string> host,
                int port, bool autoClose);
  ~OpenSslSocket() override;

  // net::Socket
  void connect(const net::InetSocketAddress& address, int timeoutMs) override;
  bool isConnected() const override { return transport_ && transport_->isConnected(); }
  bool isClosed() const override { return closed_; }
  // The value is kept in the base as well, so that a timeout set before connect reaches the
  // transport created there.
  void setSoTimeout(int timeoutMs) override {
    net::Socket::setSoTimeout(timeoutMs);
    if (transport_) transport_->setSoTimeout(timeoutMs);
  }
  std::optional<net::InetSocketAddress> getRemoteSocketAddress() const override {
    return transport_ ? transport_->getRemoteSocketAddress() : std::nullopt;
  }
  int getPort() const override { return transport_ ? transport_->getPort() : 0; }
  int getLocalPort() const override { return transport_ ? transport_->getLocalPort() : -1; }
  std::size_t read(std::span<std::uint8_t> buffer) override;
  void writeAll(std::span<const std::uint8_t> bytes) override;
  void shutdownOutput() override { throw UnsupportedOperationException("The method shutdownOutput() is not supported in SSLSocket"); }
  void close() override;

  // SSLSocket
  void startHandshake() override;
  // Null until the handshake has succeeded; asking for the session does not start one.
  std::shared_ptr<SSLSession> getSession() override { return session_; }
  std::shared_ptr<SSLSession> getHandshakeSession() override { return handshakeSession_; }
  std::optional<std::string> getPeerHost() const override { return peerHost_; }
  int getPeerPort() const override { return peerPort_; }
  void setSSLParameters(const SSLParameters& p) override;
  SSLParameters getSSLParameters() const override;
  // Names set on this socket win over the context's defaults, which apply as long as none were
  // set.
  std::vector<std::string> getEnabledCipherSuites() const override {
    return params_.getCipherSuites().value_or(state_->defaults.getCipherSuites().value_or(std::vector<std::string>{}));
  }
  // Goes through the full parameter set, so names are checked and OpenSSL is configured in one
  // place and the other settings survive.
  void setEnabledCipherSuites(const std::vector<std::string>& suites) override {
    SSLParameters p = getSSLParameters();
    p.setCipherSuites(suites);
    setSSLParameters(p);
  }
  std::vector<std::string> getEnabledProtocols() const override {
    return params_.getProtocols().value_or(state_->defaults.getProtocols().value_or(std::vector<std::string>{}));
  }
  void setEnabledProtocols(const std::vector<std::string>& protocols) override {
    SSLParameters p = getSSLParameters();
    p.setProtocols(protocols);
    setSSLParameters(p);
  }
  std::vector<std::string> getSupportedCipherSuites() const override { return cipherNames().all; }
  bool getNeedClientAuth() const override { return params_.getNeedClientAuth(); }
  // Only recorded here; startHandshake turns it into a verify mode, so a later change has no
  // effect.
  void setNeedClientAuth(bool need) override { params_.setNeedClientAuth(need); }
  bool getWantClientAuth() const override { return params_.getWantClientAuth(); }
  void setWantClientAuth(bool want) override { params_.setWantClientAuth(want); }
  bool getUseClientMode() const override { return clientMode_; }
  void setUseClientMode(bool client) override {
    if (handshakeStarted_) throw IllegalArgumentException("Cannot change mode after the handshake has started");
    clientMode_ = client;
  }

  // Bridges (called from OpenSSL, never throw).
  int verifyPeer(X509_STORE_CTX* sctx) noexcept;
  int chooseCertificate() noexcept;
  int bioRead(char* buf, std::size_t len, std::size_t* done) noexcept;
  int bioWrite(const char* buf, std::size_t len, std::size_t* done) noexcept;

 private:
  std::shared_ptr<OpenSslSession> snapshotSession(bool established);
  [[noreturn]] void throwFailure(const char* during);
  // Called ahead of the handshake and of each read, write and shutdown, so that throwFailure
  // judges only what happened since.
  void resetFlags() {
    timedOut_ = false;
    eof_ = false;
    callbackFailure_ = nullptr;
    ioFailure_ = nullptr;
  }

  std::shared_ptr<ContextState> state_;
  std::shared_ptr<net::Socket> transport_;
  std::optional<std::string> peerHost_;
  int peerPort_ = -1;
  bool autoClose_ = true;
  SSL* ssl_ = nullptr;
  SSLParameters params_;
  bool clientMode_ = true;
  bool handshakeStarted_ = false;
  bool handshakeDone_ = false;
  bool timedOut_ = false;
  bool eof_ = false;
  // Exceptions caught in OpenSSL callbacks wait here until the OpenSSL call has returned and
  // throwFailure can raise them.
  std::exception_ptr callbackFailure_;
  std::exception_ptr ioFailure_;
  std::vector<x509::X509Certificate> presented_;
  std::shared_ptr<OpenSslSession> session_;
  std::shared_ptr<OpenSslSession> handshakeSession_;
};

// --- BIO over our socket ---

int bioCreate(BIO* b) {
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
  BIO_set_init(b, 1);
  return 1;
}

int bioReadFn(BIO* b, char* buf, size_t len, size_t* done) {
  // Without retry flags OpenSSL treats a failed transfer as final instead of asking for the call
  // to be repeated, which fits a blocking transport.
  BIO_clear_retry_flags(b);
  auto* s = static_cast<OpenSslSocket*>(BIO_get_data(b));
  return s ? s->bioRead(buf, len, done) : 0;
}

int bioWriteFn(BIO* b, const char* buf, size_t len, size_t* done) {
  BIO_clear_retry_flags(b);
  auto* s = static_cast<OpenSslSocket*>(BIO_get_data(b));
  return s ? s->bioWrite(buf, len, done) : 0;
}

// OpenSSL flushes after writing handshake messages and takes a result of 0 as failure. Nothing is
// buffered here, so success can be reported at once.
long bioCtrlFn(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* bioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tls-socket");
    BIO_meth_set_create(m, bioCreate);
    BIO_meth_set_read_ex(m, bioReadFn);
    BIO_meth_set_write_ex(m, bioWriteFn);
    BIO_meth_set_ctrl(m, bioCtrlFn);
    return m;
  }();
  return method;
}

// --- callbacks ---

int verifyBridge(X509_STORE_CTX* sctx, void*) {
  // The store context only knows its SSL through this ex-data index; the socket is then found in
  // the SSL's own slot.
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(sctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* socket = ssl ? static_cast<OpenSslSocket*>(SSL_get_ex_data(ssl, socketIndex())) : nullptr;
  if (!socket) {
    X509_STORE_CTX_set_error(sctx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return socket->verifyPeer(sctx);
}

int certBridge(SSL* ssl, void*) {
  auto* socket = static_cast<OpenSslSocket*>(SSL_get_ex_data(ssl, socketIndex()));
  // 0 aborts the handshake; 1 lets it go on, with or without a certificate.
  return socket ? socket->chooseCertificate() : 0;
}

// --- OpenSslSocket ---

OpenSslSocket::OpenSslSocket(std::shared_ptr<ContextState> state, std::shared_ptr<net::Socket> transport,
                             std::optional<std::string> host, int port, bool autoClose)
    : state_(std::move(state)), transport_(std::move(transport)), peerHost_(std::move(host)), peerPort_(port), autoClose_(autoClose) {
  ERR_clear_error();
  ssl_ = SSL_new(state_->ctx);
  if (!ssl_) throw SSLException("cannot create a TLS connection: " + takeError());
  // The SSL and the BIO both keep a raw pointer to this object, so it must stay at its address for
  // as long as they exist. The destructor frees the SSL, and the BIO with it.
  SSL_set_ex_data(ssl_, socketIndex(), this);
  BIO* bio = BIO_new(bioMethod());
  if (!bio) {
    // The destructor does not run when a constructor throws, so the SSL is freed by hand.
    SSL_free(ssl_);
    throw SSLException("cannot create a TLS connection: " + takeError());
  }
  BIO_set_data(bio, this);
  // With the same BIO for both directions, SSL_set_bio takes over a single reference.
  SSL_set_bio(ssl_, bio, bio);
  if (transport_) soTimeoutMs_ = transport_->getSoTimeout();
}

OpenSslSocket::~OpenSslSocket() {
  // close may write a close_notify through the BIO, so it comes before SSL_free; its exceptions
  // must not leave a destructor.
  try {
    if (!closed_) close();
  } catch (...) {
  }
  SSL_free(ssl_);
}

void OpenSslSocket::connect(const net::InetSocketAddress& address, int timeoutMs) {
  if (transport_) throw SocketException("already connected");
  // The member is set only after connecting worked, so a failed attempt can be repeated. The host
  // name kept here later serves for SNI and for the session's peer host.
  auto t = std::make_shared<net::Socket>();
  t->connect(address, timeoutMs);
  t->setSoTimeout(soTimeoutMs_);
  transport_ = std::move(t);
  autoClose_ = true;
  peerHost_ = address.getHostString();
  peerPort_ = address.getPort();
}

int OpenSslSocket::bioRead(char* buf, std::size_t len, std::size_t* done) noexcept {
  try {
    // A count of 0 is the end of the stream, noted in eof_ because OpenSSL itself only sees a
    // failed read. Timeouts and other exceptions are noted apart, so that throwFailure can tell
    // the three cases.
    std::size_t n = transport_->read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf), len));
    if (n == 0) {
      eof_ = true;
      return 0;
    }
    *done = n;
    return 1;
  } catch (const SocketTimeoutException&) {
    timedOut_ = true;
  } catch (...) {
    ioFailure_ = std::current_exception();
  }
  return 0;
}

int OpenSslSocket::bioWrite(const char* buf, std::size_t len, std::size_t* done) noexcept {
  try {
    transport_->writeAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buf), len));
    *done = len;
    return 1;
  } catch (const SocketTimeoutException&) {
    timedOut_ = true;
  } catch (...) {
    ioFailure_ = std::current_exception();
  }
  return 0;
}

// Copies what is known of the connection at this moment. During the handshake the negotiated suite
// is still pending; once established it is the current one.
std::shared_ptr<OpenSslSession> OpenSslSocket::snapshotSession(bool established) {
  auto s = std::make_shared<OpenSslSession>();
  s->peerHost = peerHost_;
  s->peerPort = peerPort_;
  s->protocol = SSL_get_version(ssl_);
  const SSL_CIPHER* c = established ? SSL_get_current_cipher(ssl_) : SSL_get_pending_cipher(ssl_);
  if (!c) c = SSL_get_current_cipher(ssl_);
  if (c && SSL_CIPHER_standard_name(c)) s->cipherSuite = SSL_CIPHER_standard_name(c);
  if (!clientMode_)
    if (const char* name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name)) s->serverNames.emplace_back(name);
  s->peerChain = presented_;
  if (SSL_SESSION* sess = SSL_get_session(ssl_)) {
    unsigned int len = 0;
    const unsigned char* id = SSL_SESSION_get_id(sess, &len);
    s->id.assign(id, id + len);
  }
  // Without resumption OpenSSL may leave the id empty. The session context uses the id as its key,
  // so 32 random bytes keep such sessions apart.
  if (s->id.empty()) {
    s->id.resize(32);
    RAND_bytes(s->id.data(), 32);
  }
  return s;
}

// Takes the place of OpenSSL's chain check: returning normally from the trust manager accepts the
// peer, while an exception refuses it and is kept as the cause of the handshake error.
int OpenSslSocket::verifyPeer(X509_STORE_CTX* sctx) noexcept {
  try {
    presented_ = detail::certificatesOf(X509_STORE_CTX_get0_untrusted(sctx));
    if (presented_.empty())
      if (X509* leaf = X509_STORE_CTX_get0_cert(sctx)) presented_.push_back(x509::X509Certificate::fromNative(leaf));
    // Set before the trust manager runs, so that it can look at the host, protocol and peer chain
    // through getHandshakeSession.
    handshakeSession_ = snapshotSession(false);
    auto tm = state_->trustManager;
    if (!tm) throw CertificateException("No trust manager");
    if (clientMode_) {
      // Before TLS 1.3 the suite names the key exchange and the signature:
      // TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256 gives ECDHE_ECDSA, and plain RSA key exchange
      // gives RSA. TLS 1.3 suites name neither, so UNKNOWN stays.
      std::string authType = "UNKNOWN";
      if (SSL_version(ssl_) < TLS1_3_VERSION) {
        if (const SSL_CIPHER* c = SSL_get_pending_cipher(ssl_)) {
          int kx = SSL_CIPHER_get_kx_nid(c), auth = SSL_CIPHER_get_auth_nid(c);
          std::string a = auth == NID_auth_ecdsa ? "ECDSA" : "RSA";
          if (kx == NID_kx_ecdhe) authType = "ECDHE_" + a;
          else if (kx == NID_kx_dhe) authType = "DHE_" + a;
          else if (kx == NID_kx_rsa) authType = "RSA";
        }
      }
      tm->checkServerTrusted(presented_, authType, static_cast<net::Socket*>(this));
    } else {
      std::string authType = presented_.empty() ? "UNKNOWN" : presented_[0].getPublicKey().getAlgorithm();
      tm->checkClientTrusted(presented_, authType, static_cast<net::Socket*>(this));
    }
    X509_STORE_CTX_set_error(sctx, X509_V_OK);
    return 1;
  } catch (...) {
    callbackFailure_ = std::current_exception();
  }
  X509_STORE_CTX_set_error(sctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

// Runs when OpenSSL is about to need the local certificate. If there is no manager, alias, chain
// or key it returns 1, and the handshake goes on without a certificate; only an exception returns
// 0 and stops it.
int OpenSslSocket::chooseCertificate() noexcept {
  try {
    auto km = state_->keyManager;
    if (!km) return 1;
    std::vector<x509::X500Principal> issuers;
    if (const STACK_OF(X509_NAME)* cas = SSL_get0_peer_CA_list(ssl_))
      for (int i = 0; i < sk_X509_NAME_num(cas); ++i) issuers.push_back(x509::X500Principal::fromNative(sk_X509_NAME_value(cas, i)));
    std::vector<std::string> keyTypes;
    // The peer's signature algorithms in its order (the shared list is not known yet when this runs).
    int n = SSL_get_sigalgs(ssl_, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Several signature algorithms can share a key type, so each type is listed once, at the place
    // of its first appearance; that keeps the peer's preference.
    for (int i = 0; i < n; ++i) {
      int sign = 0;
      SSL_get_sigalgs(ssl_, i, &sign, nullptr, nullptr, nullptr, nullptr);
      const char* type = detail::keyAlgorithmOf(sign);
      if (type && std::find(keyTypes.begin(), keyTypes.end(), type) == keyTypes.end()) keyTypes.push_back(type);
    }
    // Lets the key manager see the server name the client asked for before it picks an alias.
    if (!clientMode_) handshakeSession_ = snapshotSession(false);
    std::optional<std::string> alias;
    if (clientMode_) {
      alias = km->chooseClientAlias(keyTypes, issuers, static_cast<net::Socket*>(this));
    } else {
      // The server side asks for one type at a time, in the peer's order, and the first alias
      // found wins.
      for (const auto& type : keyTypes)
        if ((alias = km->chooseServerAlias(type, issuers, static_cast<net::Socket*>(this)))) break;
    }
    if (!alias) return 1;
    auto chain = km->getCertificateChain(*alias);
    auto key = km->getPrivateKey(*alias);
    if (chain.empty() || !key) return 1;
    // The stack borrows the certificates after the leaf; SSL_use_cert_and_key takes its own
    // references, so just the stack is freed. The final 1 lets it replace a certificate set
    // earlier.
    STACK_OF(X509)* rest = sk_X509_new_null();
    for (std::size_t i = 1; i < chain.size(); ++i) sk_X509_push(rest, chain[i].native());
    int ok = SSL_use_cert_and_key(ssl_, chain[0].native(), key->native(), rest, 1);
    sk_X509_free(rest);
    if (ok != 1) throw SSLException("cannot use the chosen certificate: " + takeError());
    return 1;
  } catch (...) {
    callbackFailure_ = std::current_exception();
  }
  return 0;
}

// Translates the recorded flags into one exception, most specific cause first. OpenSSL's error
// queue comes last, because after a failed transfer or callback it holds a generic message at
// best.
void OpenSslSocket::throwFailure(const char* during) {
  if (timedOut_) {
    ERR_clear_error();
    throw SocketTimeoutException("Read timed out");
  }
  if (callbackFailure_) {
    ERR_clear_error();
    auto cause = callbackFailure_;
    callbackFailure_ = nullptr;
    throw SSLHandshakeException(cause);
  }
  if ((eof_ || ioFailure_) && !handshakeDone_) {
    // The peer closed or reset the connection in the middle of the handshake.
    ERR_clear_error();
    throw SSLHandshakeException("Remote host terminated the handshake", ioFailure_);
  }
  if (ioFailure_) {
    ERR_clear_error();
    std::rethrow_exception(ioFailure_);
  }
  std::string text = takeError(std::string(during) + " failed");
  if (!handshakeDone_) throw SSLHandshakeException(text);
  throw SSLException(text);
}

void OpenSslSocket::startHandshake() {
  if (closed_) throw SocketException("Socket is closed");
  if (!transport_) throw SocketException("Socket is not connected");
  if (handshakeDone_) return;
  // The SSL object serves a single attempt, so a socket whose handshake failed stays unusable.
  if (handshakeStarted_) throw SSLException("the handshake failed before");
  handshakeStarted_ = true;
  ERR_clear_error();
  resetFlags();
  if (clientMode_) {
    // SNI carries DNS names only, so an IP literal is not sent.
    if (peerHost_ && !peerHost_->empty() && !net::InetSocketAddress::isIpLiteral(*peerHost_))
      SSL_set_tlsext_host_name(ssl_, peerHost_->c_str());
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    SSL_set_connect_state(ssl_);
  } else {
    // Need refuses a client without a certificate, want asks but accepts none, and otherwise no
    // certificate is requested, so verifyPeer is not called.
    int mode = params_.getNeedClientAuth()   ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
               : params_.getWantClientAuth() ? SSL_VERIFY_PEER
                                             : SSL_VERIFY_NONE;
    SSL_set_verify(ssl_, mode, nullptr);
    SSL_set_accept_state(ssl_);
  }
  int rc = SSL_do_handshake(ssl_);
  if (rc != 1) {
    handshakeSession_.reset();
    throwFailure("handshake");
  }
  ERR_clear_error();
  handshakeDone_ = true;
  if (presented_.empty()) presented_ = detail::certificatesOf(SSL_get_peer_cert_chain(ssl_));
  session_ = snapshotSession(true);
  handshakeSession_.reset();
  auto& cache = clientMode_ ? state_->clientSessions : state_->serverSessions;
  // The owner is set before put, so that a session another thread gets from the cache can already
  // remove itself.
  session_->owner = cache;
  cache->put(session_);
}

// The first read or write runs the handshake if the caller did not. An empty buffer also returns
// 0, so only with room in the buffer does 0 mean the end of the data.
std::size_t OpenSslSocket::read(std::span<std::uint8_t> buffer) {
  if (!handshakeDone_) startHandshake();
  if (buffer.empty()) return 0;
  ERR_clear_error();
  resetFlags();
  std::size_t n = 0;
  if (SSL_read_ex(ssl_, buffer.data(), buffer.size(), &n) == 1) return n;
  int err = SSL_get_error(ssl_, 0);
  if (err == SSL_ERROR_ZERO_RETURN || (eof_ && !timedOut_ && !ioFailure_)) {
    ERR_clear_error();
    return 0;
  }
  throwFailure("read");
}

void OpenSslSocket::writeAll(std::span<const std::uint8_t> bytes) {
  if (!handshakeDone_) startHandshake();
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    ERR_clear_error();
    resetFlags();
    std::size_t n = 0;
    if (SSL_write_ex(ssl_, bytes.data() + offset, bytes.size() - offset, &n) != 1) throwFailure("write");
    offset += n;
  }
}

void OpenSslSocket::close() {
  if (closed_) return;
  // Set first, so a second call returns at once even if closing the transport throws.
  closed_ = true;
  // A close_notify makes sense only on an established connection whose transport has not ended. A
  // failure to send it is caught in bioWrite and does not keep the transport from being closed.
  if (handshakeDone_ && transport_ && !eof_) {
    resetFlags();
    SSL_shutdown(ssl_);  // one close_notify; the peer's answer is not awaited
    ERR_clear_error();
  }
  if (transport_ && autoClose_) transport_->close();
}

SSLParameters OpenSslSocket::getSSLParameters() const {
  SSLParameters p;
  p.setCipherSuites(getEnabledCipherSuites());
  p.setProtocols(getEnabledProtocols());
  if (params_.getNeedClientAuth())
    p.setNeedClientAuth(true);
  else if (params_.getWantClientAuth())
    p.setWantClientAuth(true);
  return p;
}

// All names are checked before the SSL object is touched, so an unsupported one leaves the socket
// as it was. A list that is absent keeps the present setting, whereas an empty protocol list
// switches all versions off.
void OpenSslSocket::setSSLParameters(const SSLParameters& p) {
  const auto& names = cipherNames();
  std::vector<std::string> tls13, tls12;
  if (p.getCipherSuites()) {
    for (const auto& s : *p.getCipherSuites()) {
      if (names.tls13.count(s))
        tls13.push_back(s);
      else if (auto it = names.ianaToOpenSsl.find(s); it != names.ianaToOpenSsl.end())
        tls12.push_back(it->second);
      else
        throw IllegalArgumentException("Unsupported CipherSuite: " + s);
    }
  }
  std::vector<int> versions;
  if (p.getProtocols()) {
    for (const auto& name : *p.getProtocols()) {
      auto it = std::find_if(std::begin(kProtocols), std::end(kProtocols), [&](const auto& e) { return name == e.first; });
      if (it == std::end(kProtocols)) throw IllegalArgumentException("Unsupported protocol: " + name);
      versions.push_back(it->second);
    }
  }
  ERR_clear_error();
  if (p.getCipherSuites()) {
    SSL_set_ciphersuites(ssl_, join(tls13, ':').c_str());
    SSL_set_cipher_list(ssl_, join(tls12, ':').c_str());  // "" fails but leaves no TLS 1.2 suite, as wanted
    ERR_clear_error();
  }
  if (p.getProtocols()) {
    // Undoes the exclusions of an earlier call, which would otherwise add up.
    SSL_clear_options(ssl_, SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3);
    if (versions.empty()) {
      SSL_set_options(ssl_, SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3);
    } else {
      int lo = *std::min_element(versions.begin(), versions.end());
      int hi = *std::max_element(versions.begin(), versions.end());
      SSL_set_min_proto_version(ssl_, lo);
      SSL_set_max_proto_version(ssl_, hi);
      // OpenSSL takes a range, so versions missing inside it are switched off one by one. TLSv1.3
      // with TLSv1.1 gives the range 1.1 to 1.3, and 1.2 is excluded. TLSv1 and TLSv1.3 can only
      // be ends of a range.
      const std::pair<int, uint64_t> gaps[] = {{TLS1_1_VERSION, SSL_OP_NO_TLSv1_1}, {TLS1_2_VERSION, SSL_OP_NO_TLSv1_2}};
      for (auto [v, op] : gaps)
        if (v > lo && v < hi && std::find(versions.begin(), versions.end(), v) == versions.end()) SSL_set_options(ssl_, op);
    }
    ERR_clear_error();
  }
  // Built afresh, so that if neither client-auth flag is set in p, both are cleared.
  SSLParameters kept;
  if (p.getCipherSuites()) kept.setCipherSuites(p.getCipherSuites());
  else kept.setCipherSuites(params_.getCipherSuites());
  if (p.getProtocols()) kept.setProtocols(p.getProtocols());
  else kept.setProtocols(params_.getProtocols());
  if (p.getNeedClientAuth())
    kept.setNeedClientAuth(true);
  else if (p.getWantClientAuth())
    kept.setWantClientAuth(true);
  params_ = kept;
}

// --- factory and engine ---

class OpenSslSocketFactory : public SSLSocketFactory {
 public:
  explicit OpenSslSocketFactory(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}
  std::shared_ptr<SSLSocket> createSocket() override {
    return std::make_shared<OpenSslSocket>(state_, nullptr, std::nullopt, -1, true);
  }
  std::shared_ptr<SSLSocket> createSocket(const std::string& host, int port) override {
    auto s = std::make_shared<OpenSslSocket>(state_, nullptr, std::nullopt, -1, true);
    // connect supplies the host and port; the handshake waits for the first read, write or
    // explicit call.
    s->connect(net::InetSocketAddress(host, port), 0);
    return s;
  }
  std::shared_ptr<SSLSocket> createSocket(std::shared_ptr<net::Socket> socket, const std::string& host, int port,
                                          bool autoClose) override {
    if (!socket || !socket->isConnected() || socket->isClosed()) throw SocketException("Underlying socket is not connected");
    // An empty host counts as unknown, so no SNI is sent and the session has no peer host.
    std::optional<std::string> h;
    if (!host.empty()) h = host;
    return std::make_shared<OpenSslSocket>(state_, std::move(socket), h, port, autoClose);
  }
  std::vector<std::string> getDefaultCipherSuites() const override {
    return state_->defaults.getCipherSuites().value_or(std::vector<std::string>{});
  }
  std::vector<std::string> getSupportedCipherSuites() const override { return cipherNames().all; }

 private:
  std::shared_ptr<ContextState> state_;
};

class OpenSslContextSpi : public SSLContextSpi {
 public:
  OpenSslContextSpi() : state_(std::make_shared<ContextState>()) {
    ERR_clear_error();
    state_->ctx = SSL_CTX_new_ex(nullptr, nullptr, TLS_method());
    if (!state_->ctx) throw NoSuchAlgorithmException("TLS SSLContext not available: " + takeError());
    // No resumption on either side: a resumed session would present no certificates.
    SSL_CTX_set_session_cache_mode(state_->ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(state_->ctx, SSL_OP_NO_TICKET);
    // In TLS 1.3 the option above only switches to stateful tickets; the count of 0 stops them.
    SSL_CTX_set_num_tickets(state_->ctx, 0);
    SSL_CTX_set_session_id_context(state_->ctx, reinterpret_cast<const unsigned char*>("tls"), 3);
    SSL_CTX_set_verify(state_->ctx, SSL_VERIFY_PEER, nullptr);
    // Replaces OpenSSL's whole chain validation, so the trust manager's verdict is the only one.
    SSL_CTX_set_cert_verify_callback(state_->ctx, verifyBridge, nullptr);
    // Read from the context once its options are set, since they decide what counts as enabled.
    state_->defaults = computeDefaults();
  }

  void engineInit(const KeyManagers* keyManagers, const TrustManagers* trustManagers) override {
    std::lock_guard lock(mutex_);
    // One initialisation only: sockets read the managers without a lock, which works because these
    // do not change once the flag is set.
    if (state_->initialised) throw KeyManagementException("the context is already initialized");
    std::shared_ptr<X509ExtendedTrustManager> tm;
    if (trustManagers) {
      for (const auto& t : *trustManagers) {
        // The first usable manager wins and later ones are ignored, so the order of the caller's
        // list matters.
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
    // Without a key manager the callback is not installed, and no certificate of our own is
    // offered.
    if (km) SSL_CTX_set_cert_cb(state_->ctx, certBridge, nullptr);
    state_->initialised = true;
  }

  std::shared_ptr<SSLSocketFactory> engineGetSocketFactory() override {
    requireInitialised();
    return std::make_shared<OpenSslSocketFactory>(state_);
  }
  SSLParameters engineGetDefaultSSLParameters() override { return state_->defaults; }
  SSLParameters engineGetSupportedSSLParameters() override {
    SSLParameters p;
    p.setCipherSuites(cipherNames().all);
    std::vector<std::string> protocols;
    for (auto [name, v] : kProtocols) protocols.emplace_back(name);
    p.setProtocols(protocols);
    return p;
  }
  std::shared_ptr<SSLSessionContext> engineGetClientSessionContext() override { return state_->clientSessions; }
  std::shared_ptr<SSLSessionContext> engineGetServerSessionContext() override { return state_->serverSessions; }

 private:
  void requireInitialised() {
    std::lock_guard lock(mutex_);
    if (!state_->initialised) throw IllegalStateException("SSLContext is not initialized");
  }

  // Derives the default suites and protocols from what a client connection on this context would
  // really offer, so system-wide OpenSSL settings show through.
  SSLParameters computeDefaults() {
    SSLParameters p;
    SSL* ssl = SSL_new(state_->ctx);
    if (ssl) {
      SSL_set_connect_state(ssl);
      p.setCipherSuites(supportedSuitesOf(ssl));
      SSL_free(ssl);
    }
    int lo = SSL_CTX_get_min_proto_version(state_->ctx);
    int hi = SSL_CTX_get_max_proto_version(state_->ctx);
    uint64_t options = SSL_CTX_get_options(state_->ctx);
    int level = SSL_CTX_get_security_level(state_->ctx);
    std::vector<std::string> protocols;
    const std::pair<int, uint64_t> masks[] = {{TLS1_3_VERSION, SSL_OP_NO_TLSv1_3},
                                              {TLS1_2_VERSION, SSL_OP_NO_TLSv1_2},
                                              {TLS1_1_VERSION, SSL_OP_NO_TLSv1_1},
                                              {TLS1_VERSION, SSL_OP_NO_TLSv1}};
    for (auto [name, v] : kProtocols) {
      uint64_t mask = 0;
      for (auto [mv, m] : masks)
        if (mv == v) mask = m;
      // A bound of 0 means no limit. With lo at TLS1_2_VERSION, hi 0 and no options set, TLSv1.3
      // and TLSv1.2 remain.
      if ((lo != 0 && v < lo) || (hi != 0 && v > hi) || (options & mask)) continue;
      // Above level 0 OpenSSL does not negotiate TLS 1.0 and 1.1, so listing them would mislead.
      if (v < TLS1_2_VERSION && level > 0) continue;
      protocols.emplace_back(name);
    }
    p.setProtocols(protocols);
    ERR_clear_error();
    return p;
  }

  std::mutex mutex_;
  std::shared_ptr<ContextState> state_;
};

}  // namespace

// Exact match, so tls or TLSv1.2 is refused. A new engine is made per call, with its own managers
// and session caches.
std::shared_ptr<SSLContext> SSLContext::getInstance(const std::string& protocol) {
  if (protocol != "TLS") throw NoSuchAlgorithmException(protocol + " SSLContext not available");
  return std::make_shared<SSLContext>(std::make_shared<OpenSslContextSpi>(), "OpenSSL", protocol);
}

// --- session contexts ---

std::vector<std::vector<std::uint8_t>> SSLSessionContext::getIds() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<std::uint8_t>> ids;
  // Expired sessions are skipped, not removed; they go by eviction or remove. A timeout of 0
  // disables expiry.
  auto now = std::chrono::system_clock::now();
  for (const auto& id : order_) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) continue;
    if (timeoutSeconds_ > 0 && now - it->second->getCreationTime() > std::chrono::seconds(timeoutSeconds_)) continue;
    ids.push_back(id);
  }
  return ids;
}

std::shared_ptr<SSLSession> SSLSessionContext::getSession(const std::vector<std::uint8_t>& id) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  if (timeoutSeconds_ > 0 &&
      std::chrono::system_clock::now() - it->second->getCreationTime() > std::chrono::seconds(timeoutSeconds_))
    return nullptr;
  return it->second;
}

void SSLSessionContext::setSessionTimeout(int seconds) {
  if (seconds < 0) throw IllegalArgumentException("Session timeout must not be negative");
  std::lock_guard lock(mutex_);
  timeoutSeconds_ = seconds;
}

int SSLSessionContext::getSessionTimeout() const {
  std::lock_guard lock(mutex_);
  return timeoutSeconds_;
}

void SSLSessionContext::setSessionCacheSize(int size) {
  if (size < 0) throw IllegalArgumentException("Session cache size must not be negative");
  std::lock_guard lock(mutex_);
  cacheSize_ = size;
  evict();
}

int SSLSessionContext::getSessionCacheSize() const {
  std::lock_guard lock(mutex_);
  return cacheSize_;
}

void SSLSessionContext::put(const std::shared_ptr<SSLSession>& session) {
  std::lock_guard lock(mutex_);
  auto id = session->getId();
  // A repeated id replaces the session but keeps its place, so it does not count as newer for
  // eviction.
  if (!sessions_.count(id)) order_.push_back(id);
  sessions_[id] = session;
  evict();
}

void SSLSessionContext::remove(const std::vector<std::uint8_t>& id) {
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
  // Both containers change together, as evict relies on order_ listing each stored id.
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

// The caller must hold mutex_. A size of 0 means no limit; with size 2, putting A, B and C in turn
// drops A.
void SSLSessionContext::evict() {
  while (cacheSize_ > 0 && sessions_.size() > static_cast<std::size_t>(cacheSize_) && !order_.empty()) {
    sessions_.erase(order_.front());
    order_.erase(order_.begin());
  }
}

bool matchesPeerCertificate(const std::string& host, const SSLSession& session) {
  // The copy of the chain keeps the leaf alive while the borrowed pointer is in use.
  auto chain = session.getPeerCertificates();
  if (chain.empty() || host.empty()) return false;
  X509* leaf = chain[0].native();
  int rc;
  if (net::InetSocketAddress::isIpLiteral(host)) {
    std::string ip = host;
    // The bracketed form [::1], 5 characters long, becomes ::1.
    if (ip.size() > 2 && ip.front() == '[') ip = ip.substr(1, ip.size() - 2);
    rc = X509_check_ip_asc(leaf, ip.c_str(), 0);
  } else {
    rc = X509_check_host(leaf, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
  }
  ERR_clear_error();
  // The check returns 1 for a match, 0 for none and a negative value on error, so only 1 counts.
  return rc == 1;
}

}  // namespace tls::platform::ssl
