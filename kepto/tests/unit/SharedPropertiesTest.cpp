// The shared connection options: de-duplication of addresses, the client's settings, the capture.
#include <gtest/gtest.h>

#include "kepto/command/SharedProperties.hpp"
#include "kepto/tests/support/FakeClient.hpp"

namespace nl::morvane::kepto::test {
namespace {

using command::SharedProperties;

class SharedPropertiesTest : public ::testing::Test, protected CommandSetup {
 protected:
  SharedProperties properties{context};
};

TEST_F(SharedPropertiesTest, GetUrlsKeepsTheFirstAddressPerHostAndPort) {
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {{"https://a/x", "https://a/y", "https://b"}, {"https://a/x", "https://b"}},
      {{"https://a", "https://a"}, {"https://a"}},
      {{"https://a", "https://a:443"}, {"https://a", "https://a:443"}},  // port -1 is not 443
      {{"https://a:8443/p", "http://a:8443/q", "https://a:9443"}, {"https://a:8443/p", "https://a:9443"}},
      {{"a.example", "b.example", "mailto:x@y"}, {"a.example"}},  // no host part: one entry per port
  };
  for (const auto& c : cases) {
    SharedProperties p(context);
    p.urls = c.given;
    EXPECT_EQ(p.getUrls(), c.kept) << c.given.front();
    EXPECT_EQ(&p.getUrls(), &p.getUrls());  // computed once
  }
  properties.urls = {"https://ok", "https://bad host/"};
  EXPECT_THROW(properties.getUrls(), std::invalid_argument);
}

TEST_F(SharedPropertiesTest, CreateClientAppliesTheRulesOfTimeOutProxyAndCredentials) {
  struct Case {
    std::function<void(SharedProperties&)> set;
    std::int32_t timeout;
    std::optional<std::string> proxy;  // "host:port"
    std::optional<std::string> user;
    bool resolveRootCa;
  };
  const std::vector<Case> cases = {
      {[](SharedProperties&) {}, 1000, {}, {}, true},
      {[](SharedProperties& p) { p.timeoutInMilliseconds = 0; }, 1000, {}, {}, true},
      {[](SharedProperties& p) { p.timeoutInMilliseconds = -5; }, 1000, {}, {}, true},
      {[](SharedProperties& p) { p.timeoutInMilliseconds = 1; }, 1, {}, {}, true},
      {[](SharedProperties& p) { p.resolveRootCa = false; }, 1000, {}, {}, false},
      {[](SharedProperties& p) { p.proxyHost = "proxy"; }, 1000, {}, {}, true},
      {[](SharedProperties& p) { p.proxyPort = 3128; }, 1000, {}, {}, true},
      {[](SharedProperties& p) {
         p.proxyHost = "  ";
         p.proxyPort = 3128;
       },
       1000,
       {},
       {},
       true},
      {[](SharedProperties& p) {
         p.proxyHost = "proxy";
         p.proxyPort = 3128;
       },
       1000,
       "proxy:3128",
       {},
       true},
      {[](SharedProperties& p) { p.proxyUser = "u"; }, 1000, {}, {}, true},
      {[](SharedProperties& p) { p.proxyPassword.emplace("p"); }, 1000, {}, {}, true},
      {[](SharedProperties& p) {
         p.proxyUser = "u";
         p.proxyPassword.emplace(" ");
       },
       1000,
       {},
       {},
       true},
      {[](SharedProperties& p) {
         p.proxyUser = "u";
         p.proxyPassword.emplace("p");
       },
       1000,
       {},
       "u",
       true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SharedProperties p(context);
    cases[i].set(p);
    p.createClient();
    const auto& settings = network.clients.back();
    EXPECT_EQ(settings.timeoutInMilliseconds, cases[i].timeout) << i;
    EXPECT_EQ(settings.resolveRootCa, cases[i].resolveRootCa) << i;
    EXPECT_EQ(settings.proxy ? std::optional(settings.proxy->host() + ":" + std::to_string(settings.proxy->port()))
                             : std::nullopt,
              cases[i].proxy)
        << i;
    EXPECT_EQ(
        settings.passwordAuthentication ? std::optional(settings.passwordAuthentication->getUserName()) : std::nullopt,
        cases[i].user)
        << i;
    if (settings.passwordAuthentication) {
      EXPECT_EQ(settings.passwordAuthentication->getPassword().view(), "p");
    }
  }
  properties.proxyHost = "proxy";
  properties.proxyPort = 70000;
  EXPECT_THROW(properties.createClient(), std::invalid_argument);
}

TEST_F(SharedPropertiesTest, CaptureGoesAddressByAddressWithOneClientAndStopsAtTheFirstFailure) {
  fixtures::Pki pki;
  auto chain = toPlatform(pki.chain(pki.leaf("localhost")));
  network.chains["https://a"] = chain;
  properties.urls = {"https://a", "https://silent", "https://a/again"};
  auto holder = properties.getCertificateHolder();
  ASSERT_EQ(holder.getUrlsToCertificates().size(), 2u);
  EXPECT_EQ(holder.getUrlsToCertificates()[0].second, chain);
  EXPECT_EQ(holder.getUrlsToCertificates()[1],
            (std::pair<std::string, std::vector<X509Certificate>>{"https://silent", {}}));
  EXPECT_EQ(network.clients.size(), 1u);

  network.calls.clear();
  network.failing = {"https://down"};
  SharedProperties failing(context);
  failing.urls = {"https://a", "https://down", "https://later"};
  EXPECT_THROW(failing.getCertificateHolder(), ssl::exception::GenericIOException);
  EXPECT_EQ(network.calls, (std::vector<std::string>{"https://a", "https://down"}));
}

}  // namespace
}  // namespace nl::morvane::kepto::test
