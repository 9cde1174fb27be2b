// Key managers driven by real TLS handshakes on loopback: the fixture server as the peer of a client
// identity, and a client of our own as the peer of a server identity.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "testing/TlsServer.hpp"
#include "tls/keymanager/CompositeX509ExtendedKeyManager.hpp"
#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/tests/keymanager/KeyManagerFakes.hpp"
#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/util/KeyManagerUtils.hpp"

namespace km = nl::morvane::ssl::keymanager;
namespace trust = nl::morvane::ssl::trustmanager;
namespace platform = tls::platform;
using namespace kmtest;
using nl::morvane::ssl::util::KeyManagerUtils;
using tls::test::toPlatform;
using KM = std::shared_ptr<platform::ssl::X509ExtendedKeyManager>;

namespace {

// A context whose key manager is the given one and whose trust manager records what the peer sent
// and accepts it (the peer's identity is what these tests look at).
struct Context {
  std::shared_ptr<trust::CertificateCapturingX509ExtendedTrustManager::Collector> seen =
      std::make_shared<trust::CertificateCapturingX509ExtendedTrustManager::Collector>();
  std::shared_ptr<platform::ssl::SSLContext> context;

  explicit Context(KM keyManager) {
    context = platform::ssl::SSLContext::getInstance("TLS");
    platform::ssl::KeyManagers keyManagers{keyManager};
    platform::ssl::TrustManagers trustManagers{std::make_shared<trust::CertificateCapturingX509ExtendedTrustManager>(
        trust::UnsafeX509ExtendedTrustManager::getInstance(), seen)};
    context->init(&keyManagers, &trustManagers);
  }
};

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  int accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One handshake between a server of our own (server role, the given key manager) and a client of our
// own that asks for `serverName` (no SNI for an IP literal). Returns the chain the client received.
Chain serverHandshake(const KM& serverKeyManager, const std::string& serverName) {
  Context server(serverKeyManager);
  Context client(std::make_shared<FakeKeyManager>());
  Listener listener;
  auto accepted = std::async(std::launch::async, [&] {
    auto socket = server.context->getSocketFactory()->createSocket(
        std::make_shared<platform::net::Socket>(listener.accept()), "", 0, true);
    socket->setUseClientMode(false);
    socket->setSoTimeout(10000);
    socket->startHandshake();
    return socket;
  });
  auto tcp = std::make_shared<platform::net::Socket>();
  tcp->connect(platform::net::InetSocketAddress("127.0.0.1", listener.port()), 10000);
  auto socket = client.context->getSocketFactory()->createSocket(tcp, serverName, listener.port(), true);
  socket->setSoTimeout(10000);
  socket->startHandshake();
  auto serverSide = accepted.get();
  socket->close();
  serverSide->close();
  return client.seen->snapshot();
}

class KeyManagerHandshakeTest : public ::testing::Test {
 protected:
  fixtures::Pki pki;
  fixtures::Cert routedLeaf = pki.leaf("routed.client.test");
  fixtures::Cert otherLeaf = pki.leaf("other.client.test");
  Identity routed = Identity::of(routedLeaf, &pki.intermediate());
  Identity other = Identity::of(otherLeaf);
};

TEST_F(KeyManagerHandshakeTest, ClientPresentsTheRoutedAliasToAServerThatAsksForACertificate) {
  fixtures::TlsServer server(
      {.chain = {pki.leaf("localhost")}, .clientAuth = fixtures::ClientAuth::Require, .clientCas = {pki.root()}});
  auto choosesOther = std::make_shared<FakeKeyManager>("other");
  choosesOther->with("other", other);
  auto choosesRouted = std::make_shared<FakeKeyManager>("routed");
  choosesRouted->with("routed", routed);
  km::IdentityRoute route{
      {"routed", {km::RouteAddress::fromUri("https://localhost:" + std::to_string(server.port()) + "/")}}};

  struct Case {
    const char* name;
    km::IdentityRoute route;
    const Identity* presented;
  };
  const std::vector<Case> cases = {
      {"route to this server", route, &routed},
      {"no route: the first alias chosen", {}, &other},
      {"route to another port", {{"routed", {km::RouteAddress::fromUri("https://localhost:1/")}}}, &other},
  };
  for (const auto& c : cases) {
    KM keyManager = KeyManagerUtils::keyManagerBuilder()
                        .withKeyManagers(std::vector<KM>{choosesOther, choosesRouted})
                        .withIdentities({})
                        .withSwappableKeyManager(true)
                        .withLoggingKeyManager(true)
                        .withIdentityRoute(c.route)
                        .build();
    Context client(keyManager);
    auto socket = client.context->getSocketFactory()->createSocket("localhost", server.port());
    socket->setSoTimeout(10000);
    socket->startHandshake();
    socket->close();
  }
  ASSERT_TRUE(server.waitForConnections(static_cast<int>(cases.size())));
  auto records = server.connections();
  ASSERT_EQ(records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A completed handshake with a required certificate means the client also signed with its key.
    EXPECT_TRUE(records[i].handshakeOk) << cases[i].name << ": " << records[i].error;
    ASSERT_EQ(records[i].clientChain.size(), cases[i].presented->chain.size()) << cases[i].name;
    for (std::size_t j = 0; j < records[i].clientChain.size(); ++j)
      EXPECT_EQ(records[i].clientChain[j], cases[i].presented->chain[j].getEncoded()) << cases[i].name;
  }
}

TEST_F(KeyManagerHandshakeTest, LoggingLayerReportsTheRealChoiceWithTheServersIssuers) {
  fixtures::TlsServer server(
      {.chain = {pki.leaf("localhost")}, .clientAuth = fixtures::ClientAuth::Require, .clientCas = {pki.root()}});
  auto inner = std::make_shared<FakeKeyManager>("routed");
  inner->with("routed", routed);
  const std::string logger = "nl.morvane.ssl.keymanager.LoggingX509ExtendedKeyManager";
  platform::log::LogCapture capture({logger});
  Context client(KeyManagerUtils::createLoggingKeyManager(inner));
  auto socket = client.context->getSocketFactory()->createSocket("localhost", server.port());
  socket->setSoTimeout(10000);
  socket->startHandshake();
  socket->close();

  auto texts = capture.texts(logger);
  ASSERT_GE(texts.size(), 4u);
  const std::string issuers =
      "See below for list of the issuers:\n[" + toPlatform(pki.root()).getSubjectX500Principal().toString() + "]";
  EXPECT_EQ(texts[0].rfind("Attempting to find a client alias for key types [", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find(", while also using the Socket. " + issuers), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1].rfind("Found the following client aliases [routed] for key types [", 0), 0u) << texts[1];
  EXPECT_EQ(texts[2], "Attempting to get the certificate chain for the alias: routed");
  EXPECT_EQ(texts[3].rfind("Found the certificate chain with a size of 2 for the alias: routed.", 0), 0u);
}

TEST_F(KeyManagerHandshakeTest, ServerAnswersByTheRequestedServerName) {
  Identity shop = Identity::of(pki.leaf("shop.example.test"), &pki.intermediate());
  Identity fallback = Identity::of(pki.leaf("default.example.test"));
  auto choosesDefault = std::make_shared<FakeKeyManager>(std::nullopt, "default");
  choosesDefault->with("default", fallback);
  auto choosesShop = std::make_shared<FakeKeyManager>(std::nullopt, "shop");
  choosesShop->with("shop", shop);
  KM keyManager = std::make_shared<km::CompositeX509ExtendedKeyManager>(
      std::vector<KM>{choosesDefault, choosesShop},
      km::IdentityRoute{{"shop", {km::RouteAddress::fromUri("https://shop.example.test")}}});

  EXPECT_EQ(serverHandshake(keyManager, "shop.example.test"), shop.chain);
  EXPECT_EQ(serverHandshake(keyManager, "example.test"), shop.chain);  // a part of the route's host
  EXPECT_EQ(serverHandshake(keyManager, "www.shop.example.test"), fallback.chain);
  EXPECT_EQ(serverHandshake(keyManager, "127.0.0.1"), fallback.chain);  // no server name sent
}

TEST_F(KeyManagerHandshakeTest, CompositeAnswersFromTheFirstInnerManagerThatHasAnAnswer) {
  auto choosesNothing = std::make_shared<FakeKeyManager>();
  auto emptyChain = std::make_shared<FakeKeyManager>();
  emptyChain->with("shared", {Chain{}, other.key});
  auto knowsBoth = std::make_shared<FakeKeyManager>(std::nullopt, "shared");
  knowsBoth->with("shared", routed);
  // The alias comes from the third manager; its chain from the third (the second's is empty); its
  // key from the second, which is the wrong key for that chain: the handshake must not succeed.
  KM mismatched = KeyManagerUtils::combine(std::vector<KM>{choosesNothing, emptyChain, knowsBoth});
  EXPECT_ANY_THROW(serverHandshake(mismatched, "127.0.0.1"));

  // With matching material the first manager that knows the alias answers for chain and key.
  auto knowsShared = std::make_shared<FakeKeyManager>(std::nullopt, "routed");
  knowsShared->with("routed", routed);
  auto knowsAlso = std::make_shared<FakeKeyManager>(std::nullopt, "routed");
  knowsAlso->with("routed", other);
  KM composite = KeyManagerUtils::combine(std::vector<KM>{choosesNothing, knowsShared, knowsAlso});
  EXPECT_EQ(serverHandshake(composite, "127.0.0.1"), routed.chain);
  EXPECT_TRUE(knowsAlso->calls().empty());
}

}  // namespace
