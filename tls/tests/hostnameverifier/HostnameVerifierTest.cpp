#include <gtest/gtest.h>

#include "testing/Pki.hpp"
#include "testing/TlsServer.hpp"
#include "tls/hostnameverifier/EnhanceableHostnameVerifier.hpp"
#include "tls/hostnameverifier/VantelHostnameVerifier.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/util/SSLContextUtils.hpp"

namespace platform = tls::platform;
using nl::morvane::ssl::hostnameverifier::EnhanceableHostnameVerifier;
using nl::morvane::ssl::hostnameverifier::VantelHostnameVerifier;

namespace {

// The session of a real handshake with a server presenting the given leaf.
std::shared_ptr<platform::ssl::SSLSession> sessionWith(const fixtures::Pki& pki, const fixtures::Cert& leaf) {
  fixtures::TlsServer server({.chain = {leaf, pki.intermediate()}});
  auto context = nl::morvane::ssl::util::SSLContextUtils::createSslContext(
      nullptr, nl::morvane::ssl::trustmanager::UnsafeX509ExtendedTrustManager::getInstance(), "TLS");
  auto socket = context->getSocketFactory()->createSocket("127.0.0.1", server.port());
  socket->setSoTimeout(5000);
  socket->startHandshake();
  auto session = socket->getSession();
  socket->close();
  return session;
}

TEST(HostnameVerifierTest, TheDefaultVerifierChecksTheLeafForReal) {
  fixtures::Pki pki;
  fixtures::CertTemplate wildcard = fixtures::CertTemplate::server("shop.example.test");
  wildcard.dnsNames = {"*.example.test"};
  wildcard.ipAddresses = {"127.0.0.1"};
  auto session = sessionWith(pki, fixtures::issue(wildcard, &pki.intermediate()));
  auto& verifier = *VantelHostnameVerifier::getInstance();
  EXPECT_EQ(&verifier, VantelHostnameVerifier::getInstance().get());  // one shared instance
  const struct {
    const char* host;
    bool accepted;
  } cases[] = {{"a.example.test", true}, {"A.EXAMPLE.TEST", true}, {"a.b.example.test", false}, {"example.test", false},
               {"other.test", false},    {"127.0.0.1", true},      {"127.0.0.2", false},        {"", false}};
  for (const auto& c : cases) EXPECT_EQ(verifier.verify(c.host, *session), c.accepted) << c.host;
}

TEST(HostnameVerifierTest, EnhanceableAcceptsWhatThePredicateOrTheBaseAccepts) {
  fixtures::Pki pki;
  auto session = sessionWith(pki, pki.leaf("localhost"));
  std::vector<std::string> asked;
  EnhanceableHostnameVerifier verifier(VantelHostnameVerifier::getInstance(),
                                       [&](const std::string& host, const platform::ssl::SSLSession&) {
                                         asked.push_back(host);
                                         return host == "alias.test";
                                       });
  EXPECT_TRUE(verifier.verify("alias.test", *session));
  EXPECT_TRUE(verifier.verify("localhost", *session));
  EXPECT_FALSE(verifier.verify("other.test", *session));
  EXPECT_EQ(asked, (std::vector<std::string>{"alias.test", "localhost", "other.test"}));
  EXPECT_THROW(
      EnhanceableHostnameVerifier(nullptr, [](const std::string&, const platform::ssl::SSLSession&) { return true; }),
      std::invalid_argument);
}

}  // namespace
