/*
 * Runs a TLS connection with OpenSSL over a transport socket. OpenSSL reads and writes through a
 * custom BIO that leads back to the socket object, and it asks for trust and certificate decisions
 * through two bridges that find the same object in the SSL's ex_data. Exceptions must not cross
 * OpenSSL's C frames, so the callbacks store them in members and throwFailure() raises them once
 * the OpenSSL call has returned. That is why the flags are reset before a handshake, read, write
 * or shutdown. A handshake is tried once per socket; read and write start it when it has not yet
 * been done.
 */
#include "tls/platform/ssl/detail/OpenSslSocket.hpp"

#include <openssl/rand.h>

#include <algorithm>

#include "tls/platform/net/InetSocketAddress.hpp"

namespace tls::platform::ssl::detail {

using platform::detail::takeError;

namespace {

// The ex_data slot is allocated on the first call and then shared by all sockets: the constructor
// stores its pointer there and the bridges read it back.
int socketIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// --- BIO over our socket ---

int bioCreate(BIO* b) {
  // OpenSSL refuses to read from or write to a BIO that is not marked as initialised.
  BIO_set_init(b, 1);
  return 1;
}

int bioReadFn(BIO* b, char* buf, size_t len, size_t* done) {
  // A retry flag left set would make SSL_get_error report "want read" instead of a failure.
  BIO_clear_retry_flags(b);
  auto* s = static_cast<OpenSslSocket*>(BIO_get_data(b));
  return s ? s->bioRead(buf, len, done) : 0;
}

int bioWriteFn(BIO* b, const char* buf, size_t len, size_t* done) {
  BIO_clear_retry_flags(b);
  auto* s = static_cast<OpenSslSocket*>(BIO_get_data(b));
  return s ? s->bioWrite(buf, len, done) : 0;
}

long bioCtrlFn(BIO*, int cmd, long, void*) {
  // OpenSSL flushes the BIO after handshake messages and stops if that fails. Writes go to the
  // transport at once, so there is nothing left to flush and 1 is the right answer.
  return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* bioMethod() {
  // Built once, under the language's thread-safe static initialisation, and kept for the life of
  // the process.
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

// One transport call of a BIO callback. Nothing may be thrown into OpenSSL, so a failure is
// kept for the socket to rethrow once the OpenSSL call has returned; the callback then gives 0.
template <class Step>
int transportStep(bool& timedOut, std::exception_ptr& failure, Step&& step) noexcept {
  try {
    return step();
  } catch (const SocketTimeoutException&) {
    // A timeout becomes a flag and not a stored exception. This handler has to come before the
    // catch-all, which would otherwise file it as an I/O failure.
    timedOut = true;
  } catch (...) {
    failure = std::current_exception();
  }
  return 0;
}

}  // namespace

int verifyBridge(X509_STORE_CTX* sctx, void*) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(sctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* socket = ssl ? static_cast<OpenSslSocket*>(SSL_get_ex_data(ssl, socketIndex())) : nullptr;
  if (!socket) {
    // Without a socket there is nobody to ask, so the certificate is refused.
    X509_STORE_CTX_set_error(sctx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return socket->verifyPeer(sctx);
}

int certBridge(SSL* ssl, void*) {
  auto* socket = static_cast<OpenSslSocket*>(SSL_get_ex_data(ssl, socketIndex()));
  return socket ? socket->chooseCertificate() : 0;
}

// Both the SSL and its BIO keep a raw pointer to this object, so it must stay at the same address
// for as long as ssl_ lives. The transport may be null; connect() then supplies it.
OpenSslSocket::OpenSslSocket(std::shared_ptr<ContextState> state, std::shared_ptr<net::Socket> transport,
                             std::optional<std::string> host, int port, bool autoClose)
    : state_(std::move(state)),
      transport_(std::move(transport)),
      peerHost_(std::move(host)),
      peerPort_(port),
      autoClose_(autoClose) {
  // OpenSSL's error queue belongs to the thread. Old entries would end up in the text that
  // takeError() builds.
  ERR_clear_error();
  ssl_.reset(SSL_new(state_->ctx.get()));
  if (!ssl_) throw SSLException("cannot create a TLS connection: " + takeError());
  SSL_set_ex_data(ssl_.get(), socketIndex(), this);
  BIO* bio = BIO_new(bioMethod());
  if (!bio) throw SSLException("cannot create a TLS connection: " + takeError());
  BIO_set_data(bio, this);
  // The SSL takes over the BIO here. Passing the same one for reading and writing uses up a single
  // reference, so it must not be freed separately.
  SSL_set_bio(ssl_.get(), bio, bio);
  if (transport_) soTimeoutMs_ = transport_->getSoTimeout();
}

OpenSslSocket::~OpenSslSocket() {
  // An exception leaving a destructor would end the process, so a failing close is swallowed.
  try {
    if (!closed_) close();
  } catch (...) {
  }
}

void OpenSslSocket::connect(const net::InetSocketAddress& address, int timeoutMs) {
  if (transport_) throw SocketException("already connected");
  // Works on a local socket until the connection stands. If connect() throws, transport_ is still
  // null and the call can be repeated.
  auto t = std::make_shared<net::Socket>();
  t->connect(address, timeoutMs);
  // Applies a timeout that was set before there was a transport.
  t->setSoTimeout(soTimeoutMs_);
  transport_ = std::move(t);
  autoClose_ = true;
  peerHost_ = address.getHostString();
  peerPort_ = address.getPort();
}

int OpenSslSocket::bioRead(char* buf, std::size_t len, std::size_t* done) noexcept {
  return transportStep(timedOut_, ioFailure_, [&] {
    std::size_t n = transport_->read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf), len));
    // Zero bytes mean that the peer has ended the stream. OpenSSL just sees a failed read, and
    // eof_ records the reason for the code that called it.
    if (n == 0) {
      eof_ = true;
      return 0;
    }
    *done = n;
    return 1;
  });
}

int OpenSslSocket::bioWrite(const char* buf, std::size_t len, std::size_t* done) noexcept {
  return transportStep(timedOut_, ioFailure_, [&] {
    // Writes everything or throws, so the full length can be reported without a partial case.
    transport_->writeAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buf), len));
    *done = len;
    return 1;
  });
}

// Builds a new session object from the present state of ssl_ and presented_. The callbacks pass
// false while the handshake runs; startHandshake() passes true at its end.
std::shared_ptr<OpenSslSession> OpenSslSocket::snapshotSession(bool established) {
  auto s = std::make_shared<OpenSslSession>();
  s->peerHost = peerHost_;
  s->peerPort = peerPort_;
  s->protocol = SSL_get_version(ssl_.get());
  // During the handshake the negotiated suite is still pending. The next line falls back to the
  // current one when nothing is pending.
  const SSL_CIPHER* c = established ? SSL_get_current_cipher(ssl_.get()) : SSL_get_pending_cipher(ssl_.get());
  if (!c) c = SSL_get_current_cipher(ssl_.get());
  if (c && SSL_CIPHER_standard_name(c)) s->cipherSuite = SSL_CIPHER_standard_name(c);
  if (!clientMode_)
    if (const char* name = SSL_get_servername(ssl_.get(), TLSEXT_NAMETYPE_host_name)) s->serverNames.emplace_back(name);
  s->peerChain = presented_;
  // SSL_get_session lends its pointer without adding a reference, so it is not freed here.
  if (SSL_SESSION* sess = SSL_get_session(ssl_.get())) {
    unsigned int len = 0;
    const unsigned char* id = SSL_SESSION_get_id(sess, &len);
    s->id.assign(id, id + len);
  }
  // OpenSSL may have no id to give at this point. 32 random bytes then take its place, since the
  // session is removed from its cache by id.
  if (s->id.empty()) {
    s->id.resize(32);
    RAND_bytes(s->id.data(), 32);
  }
  return s;
}

// Replaces OpenSSL's own chain check: the trust manager accepts by returning and refuses by
// throwing. The result is 1 or 0, and the exception is kept for throwFailure().
int OpenSslSocket::verifyPeer(X509_STORE_CTX* sctx) noexcept {
  try {
    presented_ = platform::detail::certificatesOf(X509_STORE_CTX_get0_untrusted(sctx));
    // If no chain is available, the leaf alone is used.
    if (presented_.empty())
      if (X509* leaf = X509_STORE_CTX_get0_cert(sctx)) presented_.push_back(x509::X509Certificate::fromNative(leaf));
    // Taken before the trust manager is called and after presented_ is filled, so the manager can
    // read the peer's chain through getHandshakeSession().
    handshakeSession_ = snapshotSession(false);
    auto tm = state_->trustManager;
    if (!tm) throw CertificateException("No trust manager");
    if (clientMode_) {
      std::string authType = "UNKNOWN";
      // TLS 1.3 suites do not name a key exchange or signature type, so the value stays "UNKNOWN"
      // there. For older versions it is put together from the pending suite: ECDHE with an ECDSA
      // certificate gives "ECDHE_ECDSA", and plain RSA key exchange gives "RSA".
      if (SSL_version(ssl_.get()) < TLS1_3_VERSION) {
        if (const SSL_CIPHER* c = SSL_get_pending_cipher(ssl_.get())) {
          int kx = SSL_CIPHER_get_kx_nid(c), auth = SSL_CIPHER_get_auth_nid(c);
          std::string a = auth == NID_auth_ecdsa ? "ECDSA" : "RSA";
          if (kx == NID_kx_ecdhe)
            authType = "ECDHE_" + a;
          else if (kx == NID_kx_dhe)
            authType = "DHE_" + a;
          else if (kx == NID_kx_rsa)
            authType = "RSA";
        }
      }
      tm->checkServerTrusted(presented_, authType, static_cast<net::Socket*>(this));
    } else {
      // For a client certificate the type is the algorithm of the leaf's public key, not something
      // taken from the suite.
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

// Returns 1 to let the handshake go on, with or without a certificate, and 0 to abort it after an
// exception. Having no key manager, no matching alias, or an alias without chain or key is not an
// error here.
int OpenSslSocket::chooseCertificate() noexcept {
  try {
    auto km = state_->keyManager;
    if (!km) return 1;
    std::vector<x509::X500Principal> issuers;
    if (const STACK_OF(X509_NAME)* cas = SSL_get0_peer_CA_list(ssl_.get()))
      for (int i = 0; i < sk_X509_NAME_num(cas); ++i)
        issuers.push_back(x509::X500Principal::fromNative(sk_X509_NAME_value(cas, i)));
    std::vector<std::string> keyTypes;
    // The peer's signature algorithms in its order (the shared list is not known yet when this runs).
    int n = SSL_get_sigalgs(ssl_.get(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Several signature algorithms can share one key type. A type is added at its first
    // appearance, so types found as A, B, A become the list A, B and the peer's preference is
    // kept.
    for (int i = 0; i < n; ++i) {
      int sign = 0;
      SSL_get_sigalgs(ssl_.get(), i, &sign, nullptr, nullptr, nullptr, nullptr);
      const char* type = platform::detail::keyAlgorithmOf(sign);
      if (type && std::find(keyTypes.begin(), keyTypes.end(), type) == keyTypes.end()) keyTypes.push_back(type);
    }
    // Lets the key manager see the server name the client asked for, through
    // getHandshakeSession().
    if (!clientMode_) handshakeSession_ = snapshotSession(false);
    std::optional<std::string> alias;
    if (clientMode_) {
      alias = km->chooseClientAlias(keyTypes, issuers, static_cast<net::Socket*>(this));
    } else {
      // The server interface takes one key type at a time, so the peer's preferred types are tried
      // first and the first alias found wins. The client interface gets the whole list in one
      // call.
      for (const auto& type : keyTypes)
        if ((alias = km->chooseServerAlias(type, issuers, static_cast<net::Socket*>(this)))) break;
    }
    if (!alias) return 1;
    auto chain = km->getCertificateChain(*alias);
    auto key = km->getPrivateKey(*alias);
    if (chain.empty() || !key) return 1;
    platform::detail::X509StackPtr rest(sk_X509_new_null());
    // Starts at 1 because the leaf is passed on its own in the next call.
    for (std::size_t i = 1; i < chain.size(); ++i) sk_X509_push(rest.get(), chain[i].native());
    // The last argument lets this pair replace a certificate and key already set on the
    // connection.
    int ok = SSL_use_cert_and_key(ssl_.get(), chain[0].native(), key->native(), rest.get(), 1);
    if (ok != 1) throw SSLException("cannot use the chosen certificate: " + takeError());
    return 1;
  } catch (...) {
    callbackFailure_ = std::current_exception();
  }
  return 0;
}

// Turns the recorded flags into one exception, most specific cause first: timeout, then a
// callback's exception, then a lost connection, then OpenSSL's own error text. The order matters,
// because a failed callback also leaves an OpenSSL error behind that says less. Branches that do
// not use the error queue clear it, so nothing leaks into the next call on this thread.
void OpenSslSocket::throwFailure(const char* during) {
  if (timedOut_) {
    ERR_clear_error();
    throw SocketTimeoutException("Read timed out");
  }
  if (callbackFailure_) {
    ERR_clear_error();
    auto cause = callbackFailure_;
    callbackFailure_ = nullptr;
    // The exception of the trust or key manager travels as the cause.
    throw SSLHandshakeException(cause);
  }
  if ((eof_ || ioFailure_) && !handshakeDone_) {
    // The peer closed or reset the connection in the middle of the handshake.
    ERR_clear_error();
    throw SSLHandshakeException("Remote host terminated the handshake", ioFailure_);
  }
  if (ioFailure_) {
    ERR_clear_error();
    // After the handshake the transport's exception goes out unchanged, with its own type.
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
  // A failed attempt is final, timeouts included: handshakeStarted_ stays set, and a new socket is
  // needed.
  if (handshakeStarted_) throw SSLException("the handshake failed before");
  handshakeStarted_ = true;
  ERR_clear_error();
  resetFlags();
  if (clientMode_) {
    // The server name extension carries host names and not numeric addresses, so literals are left
    // out.
    if (peerHost_ && !peerHost_->empty() && !net::InetSocketAddress::isIpLiteral(*peerHost_))
      SSL_set_tlsext_host_name(ssl_.get(), peerHost_->c_str());
    // With SSL_VERIFY_PEER a refusal in verifyPeer() ends the handshake. The null leaves the
    // verify callback as it was.
    SSL_set_verify(ssl_.get(), SSL_VERIFY_PEER, nullptr);
    SSL_set_connect_state(ssl_.get());
  } else {
    // Need wins over want. With want alone, a client that sends no certificate is still let in.
    int mode = params_.getNeedClientAuth()   ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
               : params_.getWantClientAuth() ? SSL_VERIFY_PEER
                                             : SSL_VERIFY_NONE;
    SSL_set_verify(ssl_.get(), mode, nullptr);
    SSL_set_accept_state(ssl_.get());
  }
  int rc = SSL_do_handshake(ssl_.get());
  if (rc != 1) {
    // Dropped before throwing, so no half-made session remains visible.
    handshakeSession_.reset();
    throwFailure("handshake");
  }
  ERR_clear_error();
  handshakeDone_ = true;
  // Still empty when verifyPeer() did not run, as with a resumed session.
  if (presented_.empty()) presented_ = platform::detail::certificatesOf(SSL_get_peer_cert_chain(ssl_.get()));
  session_ = snapshotSession(true);
  handshakeSession_.reset();
  auto& cache = clientMode_ ? state_->clientSessions : state_->serverSessions;
  // The owner is set before the session enters the cache, so whoever finds it there can invalidate
  // it fully.
  session_->owner = cache;
  cache->put(session_);
}

std::size_t OpenSslSocket::read(std::span<std::uint8_t> buffer) {
  if (!handshakeDone_) startHandshake();
  // Checked after the handshake, so a read into an empty buffer still brings the connection up.
  if (buffer.empty()) return 0;
  ERR_clear_error();
  resetFlags();
  std::size_t n = 0;
  if (SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &n) == 1) return n;
  // Has to run before the error queue is cleared, because SSL_get_error looks at the queue as
  // well.
  int err = SSL_get_error(ssl_.get(), 0);
  if (err == SSL_ERROR_ZERO_RETURN || (eof_ && !timedOut_ && !ioFailure_)) {
    ERR_clear_error();
    return 0;
  }
  throwFailure("read");
}

// Performs the handshake even for empty input, then loops until OpenSSL has accepted every byte.
// On failure it throws, and earlier rounds may already have been sent.
void OpenSslSocket::writeAll(std::span<const std::uint8_t> bytes) {
  if (!handshakeDone_) startHandshake();
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    ERR_clear_error();
    resetFlags();
    std::size_t n = 0;
    if (SSL_write_ex(ssl_.get(), bytes.data() + offset, bytes.size() - offset, &n) != 1) throwFailure("write");
    offset += n;
  }
}

void OpenSslSocket::close() {
  if (closed_) return;
  // Set first, so a later call or the destructor does not repeat the work if something below
  // throws.
  closed_ = true;
  if (handshakeDone_ && transport_ && !eof_) {
    // A write failure during shutdown is stored in the members and not thrown.
    resetFlags();
    SSL_shutdown(ssl_.get());  // one close_notify; the peer's answer is not awaited
    ERR_clear_error();
  }
  // A transport wrapped with autoClose false stays open for its owner.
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

// Checks all names before it touches ssl_ or params_, so an unsupported suite or protocol throws
// and leaves the socket as it was. A list that is absent from p keeps its earlier setting.
void OpenSslSocket::setSSLParameters(const SSLParameters& p) {
  const auto& names = cipherNames(state_->ctx.get());
  // OpenSSL configures TLS 1.3 suites separately, under their standard names, while older suites
  // go through a second call under OpenSSL's names. The caller's order is kept within each list.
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
      auto it =
          std::find_if(std::begin(kProtocols), std::end(kProtocols), [&](const auto& e) { return name == e.first; });
      if (it == std::end(kProtocols)) throw IllegalArgumentException("Unsupported protocol: " + name);
      versions.push_back(it->second);
    }
  }
  ERR_clear_error();
  if (p.getCipherSuites()) {
    SSL_set_ciphersuites(ssl_.get(), join(tls13, ':').c_str());
    SSL_set_cipher_list(ssl_.get(), join(tls12, ':').c_str());  // "" fails but leaves no TLS 1.2 suite, as wanted
    ERR_clear_error();
  }
  if (p.getProtocols()) {
    // Removes the bans of an earlier call, which would otherwise go on blocking versions that are
    // now wanted.
    SSL_clear_options(ssl_.get(), SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3);
    if (versions.empty()) {
      SSL_set_options(ssl_.get(), SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3);
    } else {
      int lo = *std::min_element(versions.begin(), versions.end());
      int hi = *std::max_element(versions.begin(), versions.end());
      SSL_set_min_proto_version(ssl_.get(), lo);
      SSL_set_max_proto_version(ssl_.get(), hi);
      // The minimum and maximum describe a range without holes. For TLS 1.0 and 1.2 the range also
      // covers 1.1, which lies strictly between and is missing from the list, so it is switched
      // off by option.
      const std::pair<int, uint64_t> gaps[] = {{TLS1_1_VERSION, SSL_OP_NO_TLSv1_1},
                                               {TLS1_2_VERSION, SSL_OP_NO_TLSv1_2}};
      for (auto [v, op] : gaps)
        if (v > lo && v < hi && std::find(versions.begin(), versions.end(), v) == versions.end())
          SSL_set_options(ssl_.get(), op);
    }
    ERR_clear_error();
  }
  SSLParameters kept;
  if (p.getCipherSuites())
    kept.setCipherSuites(p.getCipherSuites());
  else
    kept.setCipherSuites(params_.getCipherSuites());
  if (p.getProtocols())
    kept.setProtocols(p.getProtocols());
  else
    kept.setProtocols(params_.getProtocols());
  // Client authentication comes from p alone: nothing is carried over from params_.
  if (p.getNeedClientAuth())
    kept.setNeedClientAuth(true);
  else if (p.getWantClientAuth())
    kept.setWantClientAuth(true);
  params_ = kept;
}

}  // namespace tls::platform::ssl::detail
