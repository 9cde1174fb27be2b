// Trust managers driven by real TLS handshakes against the loopback server fixture.
#include <gtest/gtest.h>

#include "testing/TlsServer.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/platform/security/KeyStore.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/trustmanager/CompositeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/DummyX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/HotSwappableX509ExtendedTrustManager.hpp"
#include "tls/util/TrustManagerUtils.hpp"

namespace trust = nl::morvane::ssl::trustmanager;
using nl::morvane::ssl::util::TrustManagerUtils;
using namespace tmtest;
namespace platform = tls::platform;
using TM = std::shared_ptr<platform::ssl::X509ExtendedTrustManager>;

namespace {

// Runs one client handshake to 127.0.0.1:port with the trust manager as the context's only judge.
// Returns the failure, or nullptr when the handshake succeeded.
std::exception_ptr handshake(const TM& trustManager, std::uint16_t port) {
  try {
    // Context and socket are set up anew on each call, so successive handshakes have only the
    // trust manager passed in and the server in common.
    auto context = platform::ssl::SSLContext::getInstance("TLS");
    platform::ssl::TrustManagers trustManagers{trustManager};
    context->init(nullptr, &trustManagers);
    auto socket = context->getSocketFactory()->createSocket("127.0.0.1", port);
    // Bounds the wait for the server's answer, so a peer that goes quiet ends as a returned
    // failure and not as a hanging test.
    socket->setSoTimeout(10000);
    socket->startHandshake();
    socket->close();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// The failure that the trust manager raised inside a failed handshake.
std::exception_ptr trustFailureOf(std::exception_ptr handshakeFailure) {
  EXPECT_TRUE(handshakeFailure);
  try {
    std::rethrow_exception(handshakeFailure);
  } catch (const platform::SSLHandshakeException& e) {
    // The handshake exception is only the envelope; its cause is what the trust manager threw, and
    // callers rethrow that to check its type. A failure of another type is reported and yields
    // nullptr.
    return e.getCause();
  } catch (...) {
    ADD_FAILURE() << "not a handshake failure: " << platform::textForm(std::current_exception());
  }
  return nullptr;
}

// Builds a trust manager from an in-memory store whose one entry is the given root. A chain passes
// only if it leads to that root, which lets a test choose acceptance or refusal by the root it
// passes.
TM pkixTrusting(const fixtures::Cert& root) {
  auto store = platform::security::KeyStore::getInstance("PKCS12");
  store->load(nullptr, platform::core::SecretChars("changeit"));
  store->setCertificateEntry("root", toPlatform(root));
  return TrustManagerUtils::createTrustManager(store);
}

// Holds two unrelated certificate hierarchies: servers present chains from pki, while trusting the
// root of stranger gives a manager that refuses them. GoogleTest builds a new fixture for each
// test, so no certificates are carried over.
class TrustManagerHandshakeTest : public ::testing::Test {
 protected:
  fixtures::Pki pki;
  fixtures::Pki stranger{fixtures::KeyType::EcP256, "Stranger Root", "Stranger Intermediate"};
  // Issued by pki during member initialisation, so it must stay declared after pki.
  fixtures::Cert leaf = pki.leaf("localhost");
};

TEST_F(TrustManagerHandshakeTest, CapturingRecordsEachPresentedChainInOrder) {
  fixtures::TlsServer first({.chain = pki.chain(leaf)});
  fixtures::Cert otherLeaf = pki.leaf("other.localhost");
  fixtures::TlsServer second({.chain = {otherLeaf, pki.intermediate(), pki.intermediate()}});  // duplicate kept

  auto collector = std::make_shared<TrustManagerUtils::CertificatesCollector>();
  auto capturing = TrustManagerUtils::createCertificateCapturingTrustManager(collector);
  // A null result means success, so ASSERT_FALSE here demands a completed handshake.
  ASSERT_FALSE(handshake(capturing, first.port()));
  EXPECT_EQ(collector->snapshot(), toPlatform(pki.chain(leaf)));

  ASSERT_FALSE(handshake(capturing, second.port()));
  // The collector is not emptied between handshakes. It should now hold the three certificates of
  // the first chain followed by the three of the second, six in all, with the repeated
  // intermediate still there twice.
  Chain expected = toPlatform(pki.chain(leaf));
  for (const auto& c : toPlatform({otherLeaf, pki.intermediate(), pki.intermediate()})) expected.push_back(c);
  EXPECT_EQ(collector->snapshot(), expected);
}

TEST_F(TrustManagerHandshakeTest, CapturingKeepsTheChainWhenItsBaseRejects) {
  fixtures::TlsServer server({.chain = pki.chain(leaf)});
  auto collector = std::make_shared<TrustManagerUtils::CertificatesCollector>();
  // The base trusts only the foreign root, so it refuses this chain. Capturing has to work
  // regardless of that verdict, and the refusal still has to reach the client.
  auto capturing = TrustManagerUtils::createCertificateCapturingTrustManager(pkixTrusting(stranger.root()), collector);

  auto cause = trustFailureOf(handshake(capturing, server.port()));
  EXPECT_THROW(std::rethrow_exception(cause), platform::CertificateException);
  EXPECT_EQ(collector->snapshot(), toPlatform(pki.chain(leaf)));
}

TEST_F(TrustManagerHandshakeTest, CompositeAcceptsWhenOneInnerManagerTrustsTheChain) {
  fixtures::TlsServer server({.chain = pki.chain(leaf)});
  // The refusing manager comes first, so success shows that one refusal does not end the search.
  auto composite = TrustManagerUtils::combine(std::vector<TM>{pkixTrusting(stranger.root()), pkixTrusting(pki.root())});
  // Makes sure combine returned a real composite and not just one of the two managers, which could
  // pass the handshake by itself.
  ASSERT_TRUE(std::dynamic_pointer_cast<trust::CompositeX509ExtendedTrustManager>(composite));
  EXPECT_FALSE(handshake(composite, server.port()));
}

TEST_F(TrustManagerHandshakeTest, CompositeReportsEveryRefusalWhenNoneTrusts) {
  fixtures::TlsServer server({.chain = pki.chain(leaf)});
  fixtures::Pki third(fixtures::KeyType::EcP256, "Third Root", "Third Intermediate");
  // Neither root issued the server's chain, so both inner managers refuse and the composite has to
  // report both.
  auto composite = TrustManagerUtils::combine(std::vector<TM>{pkixTrusting(stranger.root()), pkixTrusting(third.root())});

  auto cause = trustFailureOf(handshake(composite, server.port()));
  const auto* combined = platform::asThrowable(cause);
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(combined->typeName(), "tls::platform::CertificateException");
  EXPECT_EQ(combined->getMessage().value_or(""), "None of the TrustManagers trust this certificate chain");
  // One suppressed exception per inner manager: two managers, two refusals, each a
  // CertificateException in its own right.
  ASSERT_EQ(combined->getSuppressed().size(), 2u);
  for (const auto& refusal : combined->getSuppressed()) {
    EXPECT_THROW(std::rethrow_exception(refusal), platform::CertificateException);
  }
  // Waits until the server has dealt with the connection; without this, a handshake count of zero
  // could simply mean it was read too early.
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_EQ(server.handshakeCount(), 0);
}

TEST_F(TrustManagerHandshakeTest, SwappingBetweenHandshakesChangesTheDecision) {
  fixtures::TlsServer server({.chain = pki.chain(leaf)});
  // The factory result is cast to the concrete type because the test needs setTrustManager.
  auto swappable = std::dynamic_pointer_cast<trust::HotSwappableX509ExtendedTrustManager>(
      TrustManagerUtils::createSwappableTrustManager(pkixTrusting(stranger.root())));
  ASSERT_TRUE(swappable);

  // The same object goes through refuse, accept, refuse as its delegate changes, so the server
  // sees three connections but one completed handshake.
  EXPECT_TRUE(handshake(swappable, server.port()));
  swappable->setTrustManager(pkixTrusting(pki.root()));
  EXPECT_FALSE(handshake(swappable, server.port()));
  swappable->setTrustManager(std::make_shared<trust::DummyX509ExtendedTrustManager>());
  EXPECT_TRUE(handshake(swappable, server.port()));
  ASSERT_TRUE(server.waitForConnections(3));  // the server thread records a handshake after the client is done
  EXPECT_EQ(server.handshakeCount(), 1);
}

TEST_F(TrustManagerHandshakeTest, LoggingManagerSeesTheSocketOfTheHandshake) {
  fixtures::TlsServer server({.chain = pki.chain(leaf)});
  auto logging = TrustManagerUtils::trustManagerBuilder()
                     .withTrustManager(pkixTrusting(pki.root()))
                     .withLoggingTrustManager(true)
                     .build();
  // Listens to this one logger, so the count of exactly one message below is not disturbed by
  // others.
  platform::log::LogCapture capture({"nl.morvane.ssl.trustmanager.LoggingX509ExtendedTrustManager"});
  ASSERT_FALSE(handshake(logging, server.port()));
  auto texts = capture.texts();
  ASSERT_EQ(texts.size(), 1u);
  std::string port = std::to_string(server.port());
  // rfind with position 0 tests for a prefix. The host after the bracket is left open, and only
  // the port is pinned down by the next check.
  EXPECT_EQ(texts[0].rfind("Validating the certificate chain of the server[", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find(":" + port + "] with authentication type "), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find(", while also using the Socket. See below for the full chain of the server:\n["),
            std::string::npos)
      << texts[0];
}

}  // namespace
