#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"
#include "testing/TlsServer.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/ssl/HostnameVerifier.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/platform/ssl/TrustManagerFactory.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/tests/support/Support.hpp"

using namespace tls::platform;
using namespace tls::platform::ssl;
using tls::test::toPlatform;

namespace {

// Records every check; accepts unless told to reject.
class RecordingTrustManager : public X509ExtendedTrustManager {
 public:
  explicit RecordingTrustManager(bool reject = false) : reject_(reject) {}
  // Snapshot of one callback, taken by record() while the handshake is still running, so tests can
  // look at it later.
  struct Call {
    // Digit for the overload that ran: 1 and 2 take no connection, 4 and 5 are client checks with
    // a socket or an engine, 6 and 7 the same for server checks. 3 is not used.
    std::string slot;
    Chain chain;
    std::string authType;
    // Not owned. It is null for the two-argument and engine overloads, and tests compare it by
    // address only, so it must not be dereferenced once the socket is gone.
    net::Socket* socket = nullptr;
    std::optional<net::InetSocketAddress> remote;
    // Shared ownership keeps the session readable after the handshake. It stays null when the
    // callback had no SSLSocket.
    std::shared_ptr<SSLSession> handshakeSession;
  };
  // Appended without a lock, so one recorder must not serve concurrent handshakes through
  // record(). The multi-threaded test overrides the socket overload for that reason.
  std::vector<Call> calls;

  void checkClientTrusted(const Chain& c, const std::string& a) override { record("1", c, a, nullptr); }
  void checkServerTrusted(const Chain& c, const std::string& a) override { record("2", c, a, nullptr); }
  std::vector<x509::X509Certificate> getAcceptedIssuers() const override { return {}; }
  void checkClientTrusted(const Chain& c, const std::string& a, net::Socket* s) override { record("4", c, a, s); }
  void checkClientTrusted(const Chain& c, const std::string& a, SSLEngine*) override { record("5", c, a, nullptr); }
  void checkServerTrusted(const Chain& c, const std::string& a, net::Socket* s) override { record("6", c, a, s); }
  void checkServerTrusted(const Chain& c, const std::string& a, SSLEngine*) override { record("7", c, a, nullptr); }

 private:
  // All check overloads end here, differing only in the slot digit and in whether they have a
  // socket to pass on.
  void record(const char* slot, const Chain& c, const std::string& a, net::Socket* s) {
    Call call{slot, c, a, s, s ? s->getRemoteSocketAddress() : std::nullopt, nullptr};
    // dynamic_cast of a null pointer gives null, so calls without a socket skip this just as plain
    // sockets do.
    if (auto* ssl = dynamic_cast<SSLSocket*>(s)) call.handshakeSession = ssl->getHandshakeSession();
    calls.push_back(call);
    // Thrown after the push, so a rejected check is still found in calls.
    if (reject_) throw CertificateException("rejected by the test");
  }
  bool reject_;
};

// Chooses one fixed alias.
class FixedKeyManager : public X509ExtendedKeyManager {
 public:
  FixedKeyManager(fixtures::Cert cert) : cert_(std::move(cert)) {}
  // Replaced on each call, whereas issuersSeen grows; a second request would therefore list its
  // issuers twice there.
  std::vector<std::string> keyTypesSeen;
  std::vector<std::string> issuersSeen;
  // Answers "mine" whatever key types and issuers are asked for, so the peer's wishes are recorded
  // but never filter the choice.
  std::optional<std::string> chooseClientAlias(const std::vector<std::string>& keyTypes,
                                               const std::vector<x509::X500Principal>& issuers, net::Socket*) override {
    keyTypesSeen = keyTypes;
    for (auto& i : issuers) issuersSeen.push_back(i.getName());
    return "mine";
  }
  // No alias for the server role: this manager can only equip a client.
  std::optional<std::string> chooseServerAlias(const std::string&, const std::vector<x509::X500Principal>&, net::Socket*) override {
    return std::nullopt;
  }
  // Returns the leaf alone, without its intermediate, which is why the server test expects a
  // client chain of length one. Any other alias gives an empty chain.
  std::vector<x509::X509Certificate> getCertificateChain(const std::string& alias) override {
    if (alias != "mine") return {};
    return {toPlatform(cert_)};
  }
  // The key is parsed afresh from PEM on each call; an unknown alias yields null instead of an
  // exception.
  std::shared_ptr<const security::PrivateKey> getPrivateKey(const std::string& alias) override {
    if (alias != "mine") return nullptr;
    return security::PrivateKey::fromPem(cert_.key().pem());
  }

 private:
  fixtures::Cert cert_;
};

// Builds a context from at most one manager of each kind. Leaving one out is part of the tests: a
// null trust manager is how the built-in certificates come into play.
std::shared_ptr<SSLContext> contextWith(std::shared_ptr<TrustManager> tm, std::shared_ptr<KeyManager> km = nullptr) {
  auto ctx = SSLContext::getInstance("TLS");
  TrustManagers tms;
  KeyManagers kms;
  if (tm) tms.push_back(tm);
  if (km) kms.push_back(km);
  // A missing manager is passed as a null list, not as an empty one, so init can tell "use the
  // default" from "a list with nothing in it".
  ctx->init(km ? &kms : nullptr, tm ? &tms : nullptr);
  return ctx;
}

// Connects and handshakes with one time limit for both. Failures reach the caller as exceptions,
// and on success the caller closes the returned socket.
std::shared_ptr<SSLSocket> handshake(SSLContext& ctx, const std::string& host, int port, int timeoutMs = 5000) {
  auto socket = ctx.getSocketFactory()->createSocket();
  socket->connect(net::InetSocketAddress(host, port), timeoutMs);
  // Has to precede startHandshake: this limit is what ends the wait for a peer that accepts and
  // then stays silent.
  socket->setSoTimeout(timeoutMs);
  socket->startHandshake();
  return socket;
}

class SslClient : public ::testing::Test {
 protected:
  // Must be declared before leaf, because members are initialised in declaration order and leaf is
  // issued by this Pki. GoogleTest builds a new fixture object for each test, so tests share no
  // keys through it.
  fixtures::Pki pki;
  fixtures::Cert leaf = pki.leaf("localhost");
};

}  // namespace

TEST_F(SslClient, ChainReachesTheTrustManagerExactlyAsSentWithTheSocket) {
  // The intermediate is sent twice on purpose: a library that cleaned up or rebuilt the chain
  // would hand over two certificates instead of three.
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate(), pki.intermediate()}});
  auto tm = std::make_shared<RecordingTrustManager>();
  auto ctx = contextWith(tm);
  auto socket = handshake(*ctx, "localhost", server.port());
  ASSERT_EQ(tm->calls.size(), 1u);
  const auto& call = tm->calls[0];
  EXPECT_EQ(call.slot, "6");
  EXPECT_EQ(call.chain, toPlatform({leaf, pki.intermediate(), pki.intermediate()}));  // duplicate kept
  // A TLS 1.3 cipher suite does not name a key exchange or signature method, so there is nothing
  // to build the name from.
  EXPECT_EQ(call.authType, "UNKNOWN");  // TLS 1.3
  EXPECT_EQ(call.socket, static_cast<net::Socket*>(socket.get()));
  ASSERT_TRUE(call.remote);
  EXPECT_EQ(call.remote->getPort(), server.port());
  // The name is the one given to connect, not the numeric address it resolved to.
  EXPECT_EQ(call.remote->getHostName(), "localhost");
  ASSERT_TRUE(call.handshakeSession);
  // The session object was captured inside the callback, while its peer chain is read here, after
  // the handshake has ended.
  EXPECT_EQ(call.handshakeSession->getPeerCertificates().size(), 3u);

  auto session = socket->getSession();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->getProtocol(), "TLSv1.3");
  EXPECT_EQ(session->getPeerCertificates().front(), toPlatform(leaf));
  EXPECT_TRUE(matchesPeerCertificate("localhost", *session));
  EXPECT_TRUE(matchesPeerCertificate("127.0.0.1", *session));
  EXPECT_FALSE(matchesPeerCertificate("other.test", *session));
  socket->close();
  // Asserted, not just expected: the at(0) below needs a recorded connection.
  ASSERT_TRUE(server.waitForConnections(1));
  auto rec = server.connections().at(0);
  EXPECT_TRUE(rec.handshakeOk);
  EXPECT_EQ(rec.sni, "localhost");
  EXPECT_EQ(rec.appData, "");  // the handshake alone sends nothing
}

TEST_F(SslClient, NoServerNameIndicationForIpLiteralsAndTls12AuthType) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}, .maxVersion = TLS1_2_VERSION});
  auto tm = std::make_shared<RecordingTrustManager>();
  // The test keeps no reference to this context after the statement, so the session below is read
  // from a socket whose context the test has already let go.
  auto socket = handshake(*contextWith(tm), "127.0.0.1", server.port());
  ASSERT_EQ(tm->calls.size(), 1u);
  EXPECT_EQ(tm->calls[0].authType, "ECDHE_ECDSA");
  EXPECT_EQ(socket->getSession()->getProtocol(), "TLSv1.2");
  socket->close();
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_FALSE(server.connections().at(0).sniPresent);
}

// An exception thrown by the trust manager has to surface twice: as the cause, and as the message,
// which repeats the cause's text form. The peer must see a failed handshake as well.
TEST_F(SslClient, RejectingTrustManagerFailsTheHandshakeWithItsExceptionAsCause) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>(true));
  try {
    handshake(*ctx, "localhost", server.port());
    // FAIL returns from the test function instead of throwing, so the catch below cannot swallow
    // it.
    FAIL() << "handshake succeeded";
  } catch (const SSLHandshakeException& e) {
    EXPECT_EQ(textForm(e.getCause()), "tls::platform::CertificateException: rejected by the test");
    EXPECT_EQ(e.getMessage().value(), "tls::platform::CertificateException: rejected by the test");
  }
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_FALSE(server.connections().at(0).handshakeOk);
}

// Two ways for a peer to give no answer must stay distinguishable: silence runs into the read
// limit, while an ended connection is a handshake failure with a fixed message.
TEST_F(SslClient, StallIsATimeOutAndCloseIsAHandshakeFailure) {
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>());
  {
    fixtures::TlsServer stall({.chain = {leaf}, .mode = fixtures::TlsMode::StallAfterAccept});
    // 300 ms instead of the default 5000 keeps the wait short, as the full limit has to pass
    // before the exception comes.
    EXPECT_THROW(handshake(*ctx, "localhost", stall.port(), 300), SocketTimeoutException);
  }
  {
    fixtures::TlsServer closing({.chain = {leaf}, .mode = fixtures::TlsMode::CloseAfterAccept});
    try {
      handshake(*ctx, "localhost", closing.port());
      // Reaching this line means that a handshake succeeded with a server that closes right after
      // accepting.
      FAIL();
    } catch (const SocketTimeoutException&) {
      FAIL() << "a closed connection is not a time-out";
    } catch (const SSLHandshakeException& e) {
      EXPECT_EQ(e.getMessage().value(), "Remote host terminated the handshake");
    }
  }
}

TEST_F(SslClient, WithoutTrustManagerTheBuiltInCertificatesDecide) {
  fixtures::TempDir dir;
  fixtures::writePem(dir / "bundle.pem", {pki.root()});
  tls::test::ScopedEnv env("SSL_CERT_FILE", (dir / "bundle.pem").string());
  x509::BuiltinTrust::reset();
  auto ctx = contextWith(nullptr);
  {
    fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
    EXPECT_NO_THROW(handshake(*ctx, "localhost", server.port())->close());
  }
  {
    fixtures::Pki stranger;
    fixtures::TlsServer server({.chain = {stranger.leaf("localhost"), stranger.intermediate()}});
    try {
      handshake(*ctx, "localhost", server.port());
      FAIL() << "an unknown root was accepted";
    } catch (const SSLHandshakeException& e) {
      EXPECT_NE(textForm(e.getCause()).find("CertificateException"), std::string::npos) << textForm(e.getCause());
    }
  }
  {
    // The host name is part of the default check.
    auto certTemplate = fixtures::CertTemplate::server("shop.example.test");
    certTemplate.dnsNames = {"shop.example.test"};
    certTemplate.ipAddresses = {};
    fixtures::TlsServer server({.chain = {pki.leaf(certTemplate), pki.intermediate()}});
    EXPECT_THROW(handshake(*ctx, "localhost", server.port()), SSLHandshakeException);
  }
  x509::BuiltinTrust::reset();
}

// Two connections to the same server must give two full handshakes and two stored sessions.
// Invalidating one removes it from the context and leaves the other in place.
TEST_F(SslClient, SessionsAreRecordedNeverResumedAndCanBeInvalidated) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>());
  auto first = handshake(*ctx, "localhost", server.port());
  first->close();
  auto second = handshake(*ctx, "localhost", server.port());
  second->close();
  ASSERT_TRUE(server.waitForConnections(2));
  EXPECT_EQ(server.handshakeCount(), 2);
  // The server's own count shows that the second connection did not resume the first session, even
  // though the client context had it on record.
  EXPECT_EQ(server.reusedCount(), 0);
  auto sessions = ctx->getClientSessionContext();
  auto ids = sessions->getIds();
  ASSERT_EQ(ids.size(), 2u);
  // ids[0] belongs to the first handshake, so the listing follows the order of creation. The
  // socket still returns its session after close.
  EXPECT_EQ(sessions->getSession(ids[0]), first->getSession());
  first->getSession()->invalidate();
  EXPECT_FALSE(first->getSession()->isValid());
  EXPECT_EQ(sessions->getIds(), std::vector<std::vector<std::uint8_t>>{ids[1]});
  // An id that is no longer stored gives null, not an exception.
  EXPECT_EQ(sessions->getSession(ids[0]), nullptr);
  // Zero is a permitted cache size, while a negative time-out is refused.
  sessions->setSessionCacheSize(0);
  EXPECT_THROW(sessions->setSessionTimeout(-1), std::invalid_argument);
  EXPECT_TRUE(ctx->getServerSessionContext()->getIds().empty());
}

TEST_F(SslClient, ParametersReadBackExactlyAndRestrictTheHandshake) {
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>());
  auto defaults = ctx->getDefaultSSLParameters();
  // Both lists may be unset, so they are tested before being dereferenced.
  ASSERT_TRUE(defaults.getCipherSuites() && defaults.getProtocols());
  EXPECT_EQ(*defaults.getProtocols(), (std::vector<std::string>{"TLSv1.3", "TLSv1.2"}));
  ASSERT_GE(defaults.getCipherSuites()->size(), 4u);
  // rfind with start position 0 can only match at the beginning, which makes this a prefix test.
  EXPECT_EQ(defaults.getCipherSuites()->front().rfind("TLS_AES_", 0), 0u) << defaults.getCipherSuites()->front();
  EXPECT_FALSE(defaults.getNeedClientAuth() || defaults.getWantClientAuth());

  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  {
    auto socket = ctx->getSocketFactory()->createSocket();
    EXPECT_EQ(socket->getEnabledCipherSuites(), *defaults.getCipherSuites());
    // One suite for each protocol version. TLS 1.3 is agreed on, and ChaCha20 is the only suite
    // offered for it, so the result is certain although the server chooses.
    SSLParameters p({"TLS_CHACHA20_POLY1305_SHA256", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"}, {"TLSv1.3", "TLSv1.2"});
    p.setWantClientAuth(true);
    socket->setSSLParameters(p);
    EXPECT_EQ(socket->getSSLParameters(), p);
    // Connects by hand instead of through handshake(), because the parameters must be in place
    // before startHandshake.
    socket->connect(net::InetSocketAddress("localhost", server.port()), 5000);
    socket->startHandshake();
    EXPECT_EQ(socket->getSession()->getCipherSuite(), "TLS_CHACHA20_POLY1305_SHA256");
    socket->close();
  }
  {
    auto socket = ctx->getSocketFactory()->createSocket();
    // Uses the separate setters, one for protocols and one for suites, to show that both
    // restrictions hold together.
    socket->setEnabledProtocols({"TLSv1.2"});
    socket->setEnabledCipherSuites({"TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"});
    socket->connect(net::InetSocketAddress("localhost", server.port()), 5000);
    socket->startHandshake();
    EXPECT_EQ(socket->getSession()->getProtocol(), "TLSv1.2");
    EXPECT_EQ(socket->getSession()->getCipherSuite(), "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384");
    socket->close();
  }
  auto socket = ctx->getSocketFactory()->createSocket();
  auto before = socket->getSSLParameters();
  // The first suite is valid and the second is not. Applying names one by one would already have
  // changed the socket by the time the bad name is found, which the comparison with before would
  // reveal.
  EXPECT_THROW(socket->setSSLParameters(SSLParameters({"TLS_AES_128_GCM_SHA256", "NO_SUCH_SUITE"})), std::invalid_argument);
  EXPECT_THROW(socket->setEnabledProtocols({"SSLv2"}), std::invalid_argument);
  EXPECT_EQ(socket->getSSLParameters(), before);  // nothing changed by a refused call
}

TEST_F(SslClient, KeyManagerPresentsTheChosenClientCertificate) {
  fixtures::Cert clientCert = pki.leaf(fixtures::CertTemplate::server("client.test"));
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()},
                              .clientAuth = fixtures::ClientAuth::Require,
                              .clientCas = {pki.root()}});
  auto km = std::make_shared<FixedKeyManager>(clientCert);
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>(), km);
  auto socket = handshake(*ctx, "localhost", server.port());
  // TLS 1.3 reports the client's Finished only once the server has read it; a read round-trip is not
  // needed because the record is complete when the connection ends.
  socket->close();
  ASSERT_TRUE(server.waitForConnections(1));
  auto rec = server.connections().at(0);
  EXPECT_TRUE(rec.handshakeOk) << rec.error;
  ASSERT_EQ(rec.clientChain.size(), 1u);
  EXPECT_EQ(rec.clientChain[0], clientCert.der());
  EXPECT_EQ(km->issuersSeen, std::vector<std::string>{"CN=Fixture Root CA"});
  EXPECT_FALSE(km->keyTypesSeen.empty());
}

TEST_F(SslClient, LayeredOverAnExistingConnectionAndApplicationData) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}, .response = std::string("pong")});
  auto tcp = std::make_shared<net::Socket>();
  tcp->connect(net::InetSocketAddress("127.0.0.1", server.port()), 5000);
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>());
  auto socket = ctx->getSocketFactory()->createSocket(tcp, "localhost", server.port(), true);
  socket->setSoTimeout(5000);
  socket->startHandshake();
  std::string ping = "ping";
  socket->writeAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()));
  std::uint8_t buf[16];
  std::size_t n = socket->read(buf);
  // read does not terminate the buffer, so the string is built from the returned count.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "pong");
  socket->close();
  // The last argument of createSocket was true, so closing the TLS socket closes the TCP socket
  // beneath it.
  EXPECT_TRUE(tcp->isClosed());  // autoClose
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_EQ(server.connections().at(0).sni, "localhost");
  EXPECT_EQ(server.connections().at(0).appData, "ping");
}

// Fixes the order of use: getInstance, then init exactly once, then getSocketFactory. Asking for
// the factory too early and initialising twice are separate errors.
TEST(SslContext, ProtocolNamesAndSingleInitialisation) {
  EXPECT_THROW(SSLContext::getInstance("SSLv3"), NoSuchAlgorithmException);
  auto ctx = SSLContext::getInstance("TLS");
  EXPECT_EQ(ctx->getProtocol(), "TLS");
  EXPECT_THROW(ctx->getSocketFactory(), IllegalStateException);
  TrustManagers tms{std::make_shared<RecordingTrustManager>()};
  ctx->init(nullptr, &tms);
  EXPECT_THROW(ctx->init(nullptr, &tms), KeyManagementException);
}

TEST(SslContext, ConnectFailuresAreTold) {
  auto ctx = contextWith(std::make_shared<RecordingTrustManager>());
  // A port nobody listens on: bind one, then close it.
  int port;
  {
    fixtures::Pki pki;
    fixtures::TlsServer server({.chain = {pki.leaf()}});
    // Copied out before the block ends, because the server and its listening socket go away with
    // it.
    port = server.port();
  }
  auto socket = ctx->getSocketFactory()->createSocket();
  EXPECT_THROW(socket->connect(net::InetSocketAddress("127.0.0.1", port), 2000), ConnectException);
  // After the failed connect there is no connection to handshake on, and that must be reported as
  // an exception too.
  EXPECT_THROW(socket->startHandshake(), SocketException);
  // Ports end at 65535, so the address object itself refuses the value before any socket is
  // involved.
  EXPECT_THROW(net::InetSocketAddress("localhost", 70000), std::invalid_argument);
}

namespace {

// Server side: one alias per requested server name, read from the handshake session.
class SniKeyManager : public X509ExtendedKeyManager {
 public:
  // The alias is the server name itself. An entry called "default" must exist for names without a
  // certificate of their own, or the chosen alias leads to an empty chain and a null key.
  std::map<std::string, fixtures::Cert> byAlias;
  std::vector<std::string> namesSeen;
  std::optional<std::string> chooseClientAlias(const std::vector<std::string>&, const std::vector<x509::X500Principal>&,
                                               net::Socket*) override {
    return std::nullopt;
  }
  // Takes the first requested name that has a certificate: "a.test" is returned when it is in the
  // map, and an unlisted name falls back to "default". The key type is not considered.
  std::optional<std::string> chooseServerAlias(const std::string&, const std::vector<x509::X500Principal>&,
                                               net::Socket* socket) override {
    auto* ssl = dynamic_cast<SSLSocket*>(socket);
    // The requested names live in the handshake session, so without an SSLSocket or a session no
    // alias can be chosen.
    if (!ssl || !ssl->getHandshakeSession()) return std::nullopt;
    namesSeen = ssl->getHandshakeSession()->getRequestedServerNames();
    for (const auto& n : namesSeen)
      if (byAlias.count(n)) return n;
    return "default";
  }
  std::vector<x509::X509Certificate> getCertificateChain(const std::string& alias) override {
    auto it = byAlias.find(alias);
    return it == byAlias.end() ? std::vector<x509::X509Certificate>{} : std::vector<x509::X509Certificate>{toPlatform(it->second)};
  }
  std::shared_ptr<const security::PrivateKey> getPrivateKey(const std::string& alias) override {
    auto it = byAlias.find(alias);
    return it == byAlias.end() ? nullptr : security::PrivateKey::fromPem(it->second.key().pem());
  }
};

// Opens a listening socket on a port chosen by the kernel and reports that port through the
// parameter. The caller owns the returned descriptor.
int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero-initialisation leaves sin_port at 0, which asks bind for any free port; getsockname then
  // tells which one it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

// Plays both roles in one process: a thread accepts and acts as the server, while the test thread
// is the client. Exceptions from either side are kept and checked after the join.
TEST_F(SslClient, ServerRoleChoosesByServerNameAndJudgesTheClientThroughItsTrustManager) {
  auto serverKm = std::make_shared<SniKeyManager>();
  serverKm->byAlias.emplace("a.test", pki.leaf("a.test"));
  serverKm->byAlias.emplace("default", leaf);
  auto serverTm = std::make_shared<RecordingTrustManager>();
  auto serverCtx = contextWith(serverTm, serverKm);
  int port = 0;
  // Listening starts before the thread does, so the client's connect can succeed even if accept4
  // has not been reached yet.
  int listener = listenLoopback(port);
  // An exception leaving a thread function would end the process, so it is carried over to the
  // test thread here.
  std::exception_ptr serverFailure;
  std::shared_ptr<SSLSocket> serverSide;
  std::thread acceptor([&] {
    try {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      auto accepted = std::make_shared<net::Socket>(fd);
      serverSide = serverCtx->getSocketFactory()->createSocket(accepted, "", 0, true);
      // Sockets from the factory serve as clients elsewhere in these tests; the role has to be
      // switched before the handshake starts.
      serverSide->setUseClientMode(false);
      serverSide->setNeedClientAuth(true);
      serverSide->setSoTimeout(5000);
      serverSide->startHandshake();
    } catch (...) {
      serverFailure = std::current_exception();
    }
  });
  auto clientTm = std::make_shared<RecordingTrustManager>();
  auto clientCert = pki.leaf("client.test");
  auto clientCtx = contextWith(clientTm, std::make_shared<FixedKeyManager>(clientCert));
  std::shared_ptr<SSLSocket> client;
  std::exception_ptr clientFailure;
  // Catches everything so that the join is reached: destroying a joinable std::thread during
  // unwinding would terminate the program.
  try {
    auto tcp = std::make_shared<net::Socket>();
    tcp->connect(net::InetSocketAddress("127.0.0.1", port), 5000);
    // The TCP connection goes to an address, so the name a.test can reach the server only through
    // this argument.
    client = clientCtx->getSocketFactory()->createSocket(tcp, "a.test", port, true);
    client->setSoTimeout(5000);
    client->startHandshake();
    std::string hello = "hi";
    client->writeAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()));
  } catch (...) {
    clientFailure = std::current_exception();
  }
  // serverSide and serverFailure are written by the thread without a lock and may be read only
  // from here on.
  acceptor.join();
  ::close(listener);
  ASSERT_FALSE(serverFailure) << fullTextForm(serverFailure);
  ASSERT_FALSE(clientFailure) << fullTextForm(clientFailure);
  std::uint8_t buf[4];
  // The two bytes of "hi" were sent right after the client's handshake and are still waiting to be
  // read.
  EXPECT_EQ(serverSide->read(buf), 2u);

  ASSERT_EQ(clientTm->calls.size(), 1u);
  // Receiving the a.test certificate and not the default one proves that the requested name
  // steered the choice.
  EXPECT_EQ(clientTm->calls[0].chain.front(), toPlatform(serverKm->byAlias.at("a.test")));
  EXPECT_EQ(serverKm->namesSeen, std::vector<std::string>{"a.test"});
  ASSERT_EQ(serverTm->calls.size(), 1u);
  EXPECT_EQ(serverTm->calls[0].slot, "4");
  // For a client certificate the authType is the key's algorithm, not a key exchange name as on
  // the other side.
  EXPECT_EQ(serverTm->calls[0].authType, "EC");
  EXPECT_EQ(serverTm->calls[0].chain, Chain{toPlatform(clientCert)});
  EXPECT_EQ(serverSide->getSession()->getRequestedServerNames(), std::vector<std::string>{"a.test"});
  EXPECT_EQ(serverCtx->getServerSessionContext()->getIds().size(), 1u);
  client->close();
  serverSide->close();
}

TEST_F(SslClient, OneContextServesHandshakesOnSeveralThreads) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  // Replaces the recording overload, so the threads touch an atomic counter instead of the
  // unlocked calls vector.
  class Counting : public RecordingTrustManager {
   public:
    std::atomic<int> n{0};
    void checkServerTrusted(const Chain& c, const std::string&, net::Socket*) override {
      // Counts complete chains only, so a chain mixed up between threads would show as a total
      // below 8.
      if (c.size() == 2) ++n;
    }
  };
  auto tm = std::make_shared<Counting>();
  auto ctx = contextWith(tm);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // A failed handshake must not leave the thread function. It is swallowed here and shows up
      // as ok staying below 8.
      try {
        handshake(*ctx, "localhost", server.port())->close();
        ++ok;
      } catch (...) {
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 8);
  EXPECT_EQ(tm->n.load(), 8);
  // One stored session for each handshake: none was lost while the threads added theirs to the
  // shared context.
  EXPECT_EQ(ctx->getClientSessionContext()->getIds().size(), 8u);
}
