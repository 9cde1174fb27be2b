#include "tls/SSLFactory.hpp"

#include <gtest/gtest.h>

#include "testing/Pki.hpp"
#include "testing/TlsServer.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/hostnameverifier/VantelHostnameVerifier.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/sslcontext/VantelSSLContext.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/util/SSLSessionUtils.hpp"

namespace platform = tls::platform;
using nl::morvane::ssl::SSLFactory;
using nl::morvane::ssl::util::SSLSessionUtils;
using platform::log::Level;
using platform::log::LogCapture;
using tmtest::FakeExtendedTrustManager;

namespace {

const std::string kLogger = "nl.morvane.ssl.SSLFactory";
const std::string kUnsafeMessage =
    "UnsafeTrustManager is being used. Client/Server certificates will be accepted without validation.";

std::shared_ptr<platform::ssl::SSLSocket> handshake(const SSLFactory& factory, int port) {
  auto socket = factory.getSslSocketFactory()->createSocket("localhost", port);
  socket->setSoTimeout(5000);
  socket->startHandshake();
  return socket;
}

class SSLFactoryTest : public ::testing::Test {
 protected:
  fixtures::Pki pki;
  fixtures::Cert leaf = pki.leaf("localhost");
};

TEST_F(SSLFactoryTest, WithoutAnyMaterialNothingIsBuilt) {
  try {
    SSLFactory::builder().build();
    FAIL() << "no failure";
  } catch (const nl::morvane::ssl::exception::GenericSecurityException& e) {
    EXPECT_STREQ(e.what(),
                 "Could not create instance of SSLFactory because Identity and Trust material are not present. Please "
                 "provide at least a Trust material.");
  }
  EXPECT_THROW(SSLFactory::builder().withTrustMaterial(nullptr).build(), std::invalid_argument);
}

TEST_F(SSLFactoryTest, TrustMaterialAloneJudgesTheServerAndPresentsNoCertificate) {
  fixtures::TlsServer server(
      {.chain = {leaf, pki.intermediate()}, .clientAuth = fixtures::ClientAuth::Request, .clientCas = {pki.root()}});
  auto trust = FakeExtendedTrustManager::accepting();
  SSLFactory factory = SSLFactory::builder().withTrustMaterial(trust).build();
  EXPECT_FALSE(factory.getKeyManager());
  EXPECT_EQ(factory.getTrustManager(), trust);  // one extended manager is used as it is
  EXPECT_EQ(factory.getHostnameVerifier(), nl::morvane::ssl::hostnameverifier::VantelHostnameVerifier::getInstance());
  ASSERT_TRUE(std::dynamic_pointer_cast<nl::morvane::ssl::sslcontext::VantelSSLContext>(factory.getSslContext()));

  handshake(factory, server.port())->close();
  ASSERT_TRUE(server.waitForConnections(1));
  auto record = server.connections().at(0);
  EXPECT_TRUE(record.handshakeOk) << record.error;
  EXPECT_TRUE(record.clientChain.empty());
  ASSERT_EQ(trust->calls().size(), 1u);
  EXPECT_EQ(trust->calls()[0].slot, 6);
  EXPECT_EQ(trust->calls()[0].chainSize, 2u);

  SSLFactory refusing = SSLFactory::builder().withTrustMaterial(FakeExtendedTrustManager::rejecting("no")).build();
  EXPECT_THROW(handshake(refusing, server.port()), platform::SSLHandshakeException);
}

TEST_F(SSLFactoryTest, DefaultMaterialEqualsThePlatformsDefaultsInOrder) {
  SSLFactory factory = SSLFactory::builder().withUnsafeTrustMaterial().build();
  auto defaults = platform::ssl::SSLContext::getInstance("TLS")->getDefaultSSLParameters();
  ASSERT_TRUE(defaults.getCipherSuites() && defaults.getProtocols());
  EXPECT_EQ(factory.getCiphers(), *defaults.getCipherSuites());
  EXPECT_EQ(factory.getProtocols(), *defaults.getProtocols());
  EXPECT_EQ(factory.getSslParameters(), defaults);
  EXPECT_EQ(factory.getSslContext()->getDefaultSSLParameters(), defaults);
}

TEST_F(SSLFactoryTest, UnsafeTrustMaterialAcceptsAnyServerAndSaysSoOncePerCall) {
  {
    LogCapture quiet({kLogger}, Level::INFO);
    SSLFactory::builder().withUnsafeTrustMaterial();
    EXPECT_TRUE(quiet.texts(kLogger).empty());
  }
  LogCapture capture({kLogger});
  auto builder = SSLFactory::builder();
  builder.withUnsafeTrustMaterial().withTrustingAllCertificatesWithoutValidation();
  EXPECT_EQ(capture.texts(kLogger), std::vector<std::string>(2, kUnsafeMessage));
  SSLFactory factory = builder.build();
  EXPECT_EQ(factory.getTrustManager(), nl::morvane::ssl::trustmanager::UnsafeX509ExtendedTrustManager::getInstance());

  fixtures::Pki stranger;  // a root nobody trusts
  fixtures::TlsServer server({.chain = {stranger.leaf("localhost")}});
  EXPECT_NO_THROW(handshake(factory, server.port())->close());
}

TEST_F(SSLFactoryTest, EachSocketFactoryIsNewAndItsSocketsCarryTheFactorysParameters) {
  SSLFactory factory = SSLFactory::builder().withUnsafeTrustMaterial().build();
  auto first = factory.getSslSocketFactory();
  auto second = factory.getSslSocketFactory();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->createSocket()->getSSLParameters(), factory.getSslParameters());
  EXPECT_EQ(second->createSocket()->getSSLParameters(), factory.getSslParameters());
}

TEST_F(SSLFactoryTest, InvalidatingTheFactoryEmptiesItsSessionCaches) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  SSLFactory factory = SSLFactory::builder().withUnsafeTrustMaterial().build();
  SSLSessionUtils::invalidateCaches(factory);  // nothing cached yet
  auto first = handshake(factory, server.port());
  auto second = handshake(factory, server.port());
  auto& clientSessions = *factory.getSslContext()->getClientSessionContext();
  EXPECT_EQ(SSLSessionUtils::getSslSessions(clientSessions).size(), 2u);

  SSLSessionUtils::invalidateServerCaches(factory);
  EXPECT_EQ(SSLSessionUtils::getSslSessions(clientSessions).size(), 2u);
  SSLSessionUtils::invalidateCaches(factory);
  EXPECT_TRUE(SSLSessionUtils::getSslSessions(clientSessions).empty());
  EXPECT_FALSE(first->getSession()->isValid());
  auto third = handshake(factory, server.port());
  SSLSessionUtils::invalidateClientCaches(factory);
  EXPECT_TRUE(SSLSessionUtils::getSslSessions(clientSessions).empty());
  for (const auto& socket : {first, second, third}) socket->close();
  ASSERT_TRUE(server.waitForConnections(3));
  EXPECT_EQ(server.reusedCount(), 0);
}

}  // namespace
