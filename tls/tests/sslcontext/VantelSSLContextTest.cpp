/*
 * Tests an SSL context that wraps a ready base context and applies fixed parameters to the sockets
 * its factories create. The parameters pass from the context to a new factory and from there to
 * every socket, whether it is unconnected, connected by host or layered over an existing
 * connection. Sessions, trust and connection failures still come from the base. Handshakes against
 * local servers show that the settings take effect and are not just reported by getters.
 */
#include "tls/sslcontext/VantelSSLContext.hpp"

#include <gtest/gtest.h>

#include "testing/Pki.hpp"
#include "testing/TlsServer.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/socket/VantelSSLSocketFactory.hpp"
#include "tls/tests/support/LoopbackTls.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/util/SSLContextUtils.hpp"

namespace platform = tls::platform;
using nl::morvane::ssl::socket::VantelSSLSocketFactory;
using nl::morvane::ssl::sslcontext::VantelSSLContext;
using nl::morvane::ssl::trustmanager::UnsafeX509ExtendedTrustManager;
using nl::morvane::ssl::util::SSLContextUtils;
using platform::ssl::SSLContext;
using platform::ssl::SSLParameters;
using platform::ssl::SSLSocket;
using tmtest::FakeExtendedTrustManager;

namespace {

const std::string kSpiLogger = "nl.morvane.ssl.sslcontext.VantelSSLContextSpi";
// With TLSv1.2 as the sole protocol, the TLS 1.3 suite listed first can never be negotiated. A
// handshake that ends with the ECDHE suite thus shows that suites and protocol were both applied.
const std::vector<std::string> kSuites = {"TLS_AES_256_GCM_SHA384", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"};
const std::vector<std::string> kProtocols = {"TLSv1.2"};

// Members are initialised in the order they are declared, and each builds on an earlier one: leaf
// on pki, context on base. Keep that order when adding or moving members.
class VantelSSLContextTest : public ::testing::Test {
 protected:
  fixtures::Pki pki;
  fixtures::Cert leaf = pki.leaf("localhost");
  // The base accepts any server certificate, so the handshakes here do not depend on the fixture
  // root being trusted.
  std::shared_ptr<SSLContext> base =
      SSLContextUtils::createSslContext(nullptr, UnsafeX509ExtendedTrustManager::getInstance(), "TLS");
  std::shared_ptr<SSLContext> context = std::make_shared<VantelSSLContext>(base, SSLParameters(kSuites, kProtocols));
};

// Callers must not be able to change the context through what it hands out. Changing the returned
// parameters, or the suites of one socket, leaves the next copy, the next socket and the other
// factory as they were.
TEST_F(VantelSSLContextTest, HandsOutCopiesOfItsParametersAndTheBaseSessionContexts) {
  EXPECT_EQ(context->getProtocol(), "TLS");
  EXPECT_EQ(context->getProviderName(), base->getProviderName());
  EXPECT_EQ(context->getClientSessionContext(), base->getClientSessionContext());
  EXPECT_EQ(context->getServerSessionContext(), base->getServerSessionContext());
  EXPECT_EQ(context->getSupportedSSLParameters(), base->getSupportedSSLParameters());

  SSLParameters copy = context->getDefaultSSLParameters();
  EXPECT_EQ(copy, SSLParameters(kSuites, kProtocols));
  copy.setCipherSuites(std::vector<std::string>{"TLS_AES_128_GCM_SHA256"});
  EXPECT_EQ(context->getDefaultSSLParameters().getCipherSuites(), kSuites);

  auto first = context->getSocketFactory();
  auto second = context->getSocketFactory();
  EXPECT_NE(first, second);
  // Fatal on failure, as the checks after it are about this factory type and not about the base's.
  ASSERT_TRUE(std::dynamic_pointer_cast<VantelSSLSocketFactory>(first));
  auto socket = first->createSocket();
  socket->setEnabledCipherSuites({"TLS_AES_128_GCM_SHA256"});  // the socket's own, not the factory's
  EXPECT_EQ(first->createSocket()->getEnabledCipherSuites(), kSuites);
  EXPECT_EQ(second->createSocket()->getEnabledCipherSuites(), kSuites);
  EXPECT_EQ(first->getDefaultCipherSuites(), kSuites);
}

// init on the wrapper must neither throw nor replace the trust already in place. The log entry is
// the sole sign that the arguments were dropped, and it is written per call, even when both
// arguments are null.
TEST_F(VantelSSLContextTest, ASecondInitIsIgnoredWithOneDebugEntryPerCall) {
  platform::log::LogCapture capture({kSpiLogger});
  // Chosen to refuse so that the outcome is telling: had init taken effect, the handshake below
  // would fail and this manager would have recorded a call.
  auto rejecting = FakeExtendedTrustManager::rejecting("refused");
  platform::ssl::TrustManagers trustManagers{rejecting};
  context->init(nullptr, &trustManagers);
  context->init(nullptr, nullptr);
  EXPECT_EQ(capture.texts(kSpiLogger),
            std::vector<std::string>(
                2, "The provided parameters are being ignored as the SSLContext has already been initialized"));

  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto socket = context->getSocketFactory()->createSocket("localhost", server.port());
  socket->setSoTimeout(5000);
  EXPECT_NO_THROW(socket->startHandshake());  // still the base context's permissive trust
  EXPECT_TRUE(rejecting->calls().empty());
  socket->close();
}

TEST_F(VantelSSLContextTest, EveryCreationFormSetsTheParametersAndTheHandshakeUsesThem) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto factory = context->getSocketFactory();
  // The layered form wraps a plain connection that is already open, so this socket connects before
  // the factory sees it.
  auto tcp = std::make_shared<platform::net::Socket>();
  tcp->connect(platform::net::InetSocketAddress("127.0.0.1", server.port()), 5000);

  // The parameters have to be in place on a socket without a peer and must outlast the later
  // connect.
  auto unconnected = factory->createSocket();
  unconnected->connect(platform::net::InetSocketAddress("localhost", server.port()), 5000);
  std::vector<std::shared_ptr<SSLSocket>> sockets = {unconnected, factory->createSocket("localhost", server.port()),
                                                     factory->createSocket(tcp, "localhost", server.port(), true)};
  for (const auto& socket : sockets) {
    EXPECT_EQ(socket->getEnabledCipherSuites(), kSuites);
    EXPECT_EQ(socket->getEnabledProtocols(), kProtocols);
    socket->setSoTimeout(5000);
    socket->startHandshake();
    EXPECT_EQ(socket->getSession()->getProtocol(), "TLSv1.2");
    // The fixture leaf has an EC key, which fits the ECDSA suite.
    EXPECT_EQ(socket->getSession()->getCipherSuite(), "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256");
    socket->close();
  }
  EXPECT_TRUE(tcp->isClosed());  // the layered form's auto-close flag reached the base factory
  // Fatal on failure: with no records the loop below would check nothing and still pass.
  ASSERT_TRUE(server.waitForConnections(3));
  for (const auto& record : server.connections()) {
    EXPECT_EQ(record.version, "TLSv1.2");
    // The layered socket's connection was opened by address, so its server name can come just from
    // the host argument given to createSocket.
    EXPECT_EQ(record.sni, "localhost");
  }
}

// The counterpart to the auto-close case: after the TLS socket is closed, the plain connection
// still belongs to the caller, who closes it at the end.
TEST_F(VantelSSLContextTest, LayeredWithoutAutoCloseLeavesTheConnectionOpen) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto tcp = std::make_shared<platform::net::Socket>();
  tcp->connect(platform::net::InetSocketAddress("127.0.0.1", server.port()), 5000);
  auto socket = context->getSocketFactory()->createSocket(tcp, "localhost", server.port(), false);
  socket->setSoTimeout(5000);
  socket->startHandshake();
  socket->close();
  EXPECT_FALSE(tcp->isClosed());
  tcp->close();
}

TEST_F(VantelSSLContextTest, BaseFactoryFailuresReachTheCaller) {
  // The server exists just long enough to obtain a port number. Once it is destroyed nothing
  // listens there, and connecting is refused.
  int port;
  {
    fixtures::TlsServer gone({.chain = {leaf}});
    port = gone.port();
  }
  EXPECT_THROW(context->getSocketFactory()->createSocket("127.0.0.1", port), platform::ConnectException);
  auto unconnected = std::make_shared<platform::net::Socket>();
  EXPECT_THROW(context->getSocketFactory()->createSocket(unconnected, "localhost", port, true),
               platform::SocketException);
}

// The first call lacks both arguments and is told about the factory, which shows that the factory
// is checked before the parameters. The second passes a real factory, so the missing parameters
// are reported next.
TEST(VantelSSLSocketFactoryTest, ArgumentsAreCheckedInOrder) {
  auto message = [](auto&& make) {
    try {
      make();
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    // Returned when make did not throw, so a missing check shows up as a readable mismatch.
    // Exceptions of another type are not caught here and fail the test.
    return std::string("no failure");
  };
  EXPECT_EQ(message([] { VantelSSLSocketFactory(nullptr, std::nullopt); }),
            "No valid SSLSocketFactory has been provided. SSLSocketFactory must be present, but was absent.");
  auto base = SSLContextUtils::createSslContext(nullptr, nullptr, "TLS")->getSocketFactory();
  EXPECT_EQ(message([&] { VantelSSLSocketFactory(base, std::nullopt); }),
            "No valid SSLParameters has been provided. SSLParameters must be present, but was absent.");
  EXPECT_THROW(VantelSSLContext(nullptr, SSLParameters()), std::invalid_argument);
}

// One combination of server flags and client certificate, with the outcome expected on the
// server's side. Want lets a client without a certificate in, need does not.
struct ClientAuthCase {
  const char* name;
  bool need;
  bool want;
  bool clientPresentsCertificate;
  bool serverHandshakeOk;
  std::size_t chainSeenByServer;  // 0: the server's trust manager was not asked
};

// The flags travel from the parameters through our socket factory into the server's verify mode.
TEST_F(VantelSSLContextTest, ClientAuthenticationFlagsDecideWhatTheServerAsks) {
  const ClientAuthCase cases[] = {
      {"neither flag: no certificate asked for", false, false, true, true, 0},
      {"want, client has none: accepted without", false, true, false, true, 0},
      {"want, client has one: judged", false, true, true, true, 1},
      {"need, client has none: refused", true, false, false, false, 0},
      {"need, client has one: judged", true, false, true, true, 1},
  };
  auto serverKeys = std::make_shared<tls::test::FixedKeyManager>(std::vector<fixtures::Cert>{leaf, pki.intermediate()});
  // This chain is the leaf alone, without the intermediate, which is why the server is expected to
  // see a chain of length 1.
  auto clientKeys = std::make_shared<tls::test::FixedKeyManager>(std::vector<fixtures::Cert>{pki.leaf("client.test")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Accepts whatever it is asked about, so a refused handshake can come just from a missing
    // certificate. A new one per row keeps the recorded calls apart.
    auto serverTrust = FakeExtendedTrustManager::accepting();
    SSLParameters flags(*base->getDefaultSSLParameters().getCipherSuites(), {"TLSv1.3"});
    // A setter is called just for a flag the row turns on, so the row with neither flag tests the
    // defaults.
    if (c.need) flags.setNeedClientAuth(true);
    if (c.want) flags.setWantClientAuth(true);
    auto server =
        std::make_shared<VantelSSLContext>(SSLContextUtils::createSslContext(serverKeys, serverTrust, "TLS"), flags);
    auto client = std::make_shared<VantelSSLContext>(
        SSLContextUtils::createSslContext(c.clientPresentsCertificate ? clientKeys : nullptr,
                                          UnsafeX509ExtendedTrustManager::getInstance(), "TLS"),
        SSLParameters());
    // The callback looks at the accepted server socket, to show that the flags reached it and not
    // just the factory.
    tls::test::LoopbackServerHandshake serverSide(server->getSocketFactory(), [&](SSLSocket& socket) {
      EXPECT_EQ(socket.getNeedClientAuth(), c.need);
      EXPECT_EQ(socket.getWantClientAuth(), c.want);
    });
    std::shared_ptr<SSLSocket> clientSide;
    // In TLS 1.3 the client can finish its handshake before the server has looked at the client's
    // certificate, so success here does not prove acceptance. In the row that needs a certificate
    // and gets none, the error may surface at the handshake, at the write or not at all.
    try {
      clientSide = client->getSocketFactory()->createSocket("localhost", serverSide.port());
      clientSide->setSoTimeout(5000);
      clientSide->startHandshake();
      std::uint8_t byte = 1;
      clientSide->writeAll({&byte, 1});  // under TLS 1.3 the server judges the client after our Finished
    } catch (const platform::IOException&) {
      // A refusal may reach the client too; the server's outcome below is what counts.
    }
    // The server's result and the calls made to its trust manager are final after the join, so
    // both are read below it.
    serverSide.join();
    EXPECT_EQ(!serverSide.failure(), c.serverHandshakeOk) << platform::fullTextForm(serverSide.failure());
    auto calls = serverTrust->calls();
    // No call at all counts as 0, which keeps "not asked" apart from a chain that was judged.
    EXPECT_EQ(calls.empty() ? 0u : calls[0].chainSize, c.chainSeenByServer);
    // Still null if createSocket itself threw.
    if (clientSide) clientSide->close();
  }
}

}  // namespace
