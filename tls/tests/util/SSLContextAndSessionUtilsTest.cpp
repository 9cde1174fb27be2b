#include <gtest/gtest.h>

#include "testing/Pki.hpp"
#include "testing/TlsServer.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/tests/support/LoopbackTls.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/util/SSLContextUtils.hpp"
#include "tls/util/SSLSessionUtils.hpp"

namespace platform = tls::platform;
using nl::morvane::ssl::trustmanager::UnsafeX509ExtendedTrustManager;
using nl::morvane::ssl::util::SSLContextUtils;
using nl::morvane::ssl::util::SSLSessionUtils;
using platform::ssl::SSLContext;
using platform::ssl::SSLSocket;

namespace {

std::shared_ptr<SSLSocket> connectAndShake(SSLContext& context, int port) {
  auto socket = context.getSocketFactory()->createSocket("localhost", port);
  socket->setSoTimeout(5000);
  socket->startHandshake();
  return socket;
}

class SessionUtilsTest : public ::testing::Test {
 protected:
  fixtures::Pki pki;
  fixtures::Cert leaf = pki.leaf("localhost");
  std::shared_ptr<SSLContext> client =
      SSLContextUtils::createSslContext(nullptr, UnsafeX509ExtendedTrustManager::getInstance(), "TLS");
};

TEST(SSLContextUtilsTest, UnknownProtocolIsAContextFailureWithThePlatformsCause) {
  try {
    SSLContextUtils::createSslContext(nullptr, nullptr, "SSLv3");
    FAIL() << "no failure";
  } catch (const nl::morvane::ssl::exception::GenericSSLContextException& e) {
    EXPECT_EQ(std::string(e.what()), "tls::platform::NoSuchAlgorithmException: SSLv3 SSLContext not available");
    EXPECT_THROW(std::rethrow_exception(e.getCause()), platform::NoSuchAlgorithmException);
  }
}

TEST_F(SessionUtilsTest, WithoutTrustManagerThePlatformsTrustDecidesNotAcceptAll) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto context = SSLContextUtils::createSslContext(nullptr, nullptr, "TLS");
  EXPECT_THROW(connectAndShake(*context, server.port()), platform::SSLHandshakeException);
  EXPECT_NO_THROW(connectAndShake(*client, server.port())->close());
}

TEST_F(SessionUtilsTest, TimeoutAndCacheSizeReachBothSidesOrNeither) {
  SSLSessionUtils::updateSessionTimeout(*client, 0);
  SSLSessionUtils::updateSessionCacheSize(*client, 7);
  for (const auto& side : {client->getClientSessionContext(), client->getServerSessionContext()}) {
    EXPECT_EQ(side->getSessionTimeout(), 0);
    EXPECT_EQ(side->getSessionCacheSize(), 7);
  }
  try {
    SSLSessionUtils::updateSessionTimeout(*client, -1);
    FAIL() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(
        e.what(),
        "Unsupported timeout has been provided. Timeout should be equal or greater than [0], but received [-1]");
  }
  try {
    SSLSessionUtils::updateSessionCacheSize(*client, -5);
    FAIL() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "Unsupported cache size has been provided. Cache size should be equal or greater than [0], but "
                 "received [-5]");
  }
  for (const auto& side : {client->getClientSessionContext(), client->getServerSessionContext()}) {
    EXPECT_EQ(side->getSessionTimeout(), 0);
    EXPECT_EQ(side->getSessionCacheSize(), 7);
  }
}

TEST_F(SessionUtilsTest, ClientSessionsAreListedInOrderAndInvalidated) {
  SSLSessionUtils::invalidateClientCaches(*client);  // nothing cached yet: no failure
  EXPECT_TRUE(SSLSessionUtils::getSslSessions(*client->getClientSessionContext()).empty());

  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto first = connectAndShake(*client, server.port());
  auto second = connectAndShake(*client, server.port());
  auto sessions = SSLSessionUtils::getSslSessions(*client->getClientSessionContext());
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0], first->getSession());
  EXPECT_EQ(sessions[1], second->getSession());

  SSLSessionUtils::invalidateServerCaches(*client);  // the other side: the client's stay
  EXPECT_EQ(SSLSessionUtils::getSslSessions(*client->getClientSessionContext()).size(), 2u);
  SSLSessionUtils::invalidateClientCaches(*client);
  EXPECT_TRUE(SSLSessionUtils::getSslSessions(*client->getClientSessionContext()).empty());
  EXPECT_FALSE(first->getSession()->isValid());
  EXPECT_FALSE(second->getSession()->isValid());
  first->close();
  second->close();
}

TEST_F(SessionUtilsTest, ServerSessionsOfOurServerRoleAreListedAndInvalidated) {
  auto serverContext = SSLContextUtils::createSslContext(
      std::make_shared<tls::test::FixedKeyManager>(std::vector<fixtures::Cert>{leaf, pki.intermediate()}),
      UnsafeX509ExtendedTrustManager::getInstance(), "TLS");
  tls::test::LoopbackServerHandshake serverSide(serverContext->getSocketFactory());
  auto clientSide = connectAndShake(*client, serverSide.port());
  auto accepted = serverSide.join();
  ASSERT_FALSE(serverSide.failure()) << platform::fullTextForm(serverSide.failure());

  auto sessions = SSLSessionUtils::getSslSessions(*serverContext->getServerSessionContext());
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0], accepted->getSession());
  EXPECT_TRUE(SSLSessionUtils::getSslSessions(*serverContext->getClientSessionContext()).empty());
  SSLSessionUtils::invalidateServerCaches(*serverContext);
  EXPECT_TRUE(SSLSessionUtils::getSslSessions(*serverContext->getServerSessionContext()).empty());
  EXPECT_FALSE(accepted->getSession()->isValid());
  clientSide->close();
}

TEST_F(SessionUtilsTest, EvictedSessionsAreNotListed) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto socket = connectAndShake(*client, server.port());
  auto sessions = client->getClientSessionContext();
  ASSERT_EQ(SSLSessionUtils::getSslSessions(*sessions).size(), 1u);
  SSLSessionUtils::updateSessionCacheSize(*client, 1);
  auto newer = connectAndShake(*client, server.port());
  auto listed = SSLSessionUtils::getSslSessions(*sessions);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], newer->getSession());
  socket->close();
  newer->close();
}

}  // namespace
