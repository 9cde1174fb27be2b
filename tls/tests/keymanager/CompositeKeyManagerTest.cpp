#include <gtest/gtest.h>

#include <stdexcept>

#include "tls/keymanager/CompositeX509ExtendedKeyManager.hpp"
#include "tls/platform/net/InetSocketAddress.hpp"
#include "tls/tests/keymanager/KeyManagerFakes.hpp"

namespace km = nl::morvane::ssl::keymanager;
using namespace kmtest;
using tls::platform::net::InetSocketAddress;
using tls::test::FakeEngine;
using tls::test::FakeSession;
using tls::test::FakeSocket;
using KM = std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager>;

namespace {

km::RouteAddress uri(const std::string& text) {
  return km::RouteAddress::fromUri(text);
}

// Three inner managers: the first chooses nothing, the others "beta" and "alpha" in that order.
std::vector<KM> threeManagers() {
  return {std::make_shared<FakeKeyManager>(), std::make_shared<FakeKeyManager>("beta", "beta"),
          std::make_shared<FakeKeyManager>("alpha", "alpha")};
}

TEST(CompositeKeyManagerTest, AnswersFromTheFirstInnerManagerWithAnAnswer) {
  fixtures::Pki pki;
  Identity first = Identity::of(pki.leaf("first.test"));
  Identity second = Identity::of(pki.leaf("second.test"));
  auto empty = std::make_shared<FakeKeyManager>();
  auto a = std::make_shared<FakeKeyManager>();
  a->with("shared", first).with("emptyInFirst", {Chain{}, first.key});
  auto b = std::make_shared<FakeKeyManager>();
  b->with("shared", second).with("emptyInFirst", second).with("onlySecond", second);
  km::CompositeX509ExtendedKeyManager composite({empty, a, b}, {});

  EXPECT_EQ(composite.getCertificateChain("shared"), first.chain);
  EXPECT_EQ(composite.getPrivateKey("shared"), first.key);
  EXPECT_EQ(composite.getCertificateChain("emptyInFirst"), second.chain);  // an empty chain is no answer
  EXPECT_EQ(composite.getPrivateKey("emptyInFirst"), first.key);
  EXPECT_EQ(composite.getCertificateChain("onlySecond"), second.chain);
  EXPECT_EQ(composite.getCertificateChain("unknown"), Chain{});
  EXPECT_EQ(composite.getPrivateKey("unknown"), nullptr);

  // Asked lazily: after the first answer, the managers behind it are not asked.
  auto before = b->calls().size();
  composite.getPrivateKey("shared");
  EXPECT_EQ(b->calls().size(), before);

  // No routes: the first alias chosen, managers answering none are skipped; an empty text counts.
  km::CompositeX509ExtendedKeyManager choosing(threeManagers(), {});
  EXPECT_EQ(choosing.chooseClientAlias({"EC"}, {}, nullptr), "beta");
  EXPECT_EQ(choosing.chooseEngineServerAlias("EC", {}, nullptr), "beta");
  km::CompositeX509ExtendedKeyManager emptyText({std::make_shared<FakeKeyManager>(""), a}, {});
  EXPECT_EQ(emptyText.chooseClientAlias({"EC"}, {}, nullptr), "");
}

TEST(CompositeKeyManagerTest, WithoutInnerManagersEveryOperationAnswersAbsent) {
  km::CompositeX509ExtendedKeyManager composite({}, {{"alpha", {uri("https://shop.example.test:8443")}}});
  FakeSocket socket(InetSocketAddress("shop.example.test", 8443));
  FakeEngine engine("shop.example.test", 8443);
  EXPECT_EQ(composite.chooseClientAlias({"EC"}, {}, &socket), std::nullopt);
  EXPECT_EQ(composite.chooseServerAlias("EC", {}, &socket), std::nullopt);
  EXPECT_EQ(composite.getCertificateChain("alpha"), Chain{});
  EXPECT_EQ(composite.getPrivateKey("alpha"), nullptr);
  EXPECT_EQ(composite.chooseEngineClientAlias({"EC"}, {}, &engine), std::nullopt);
  EXPECT_EQ(composite.chooseEngineServerAlias("EC", {}, &engine), std::nullopt);
}

TEST(CompositeKeyManagerTest, WithoutRoutesThePeerIsNeverExamined) {
  FakeSocket examined(InetSocketAddress("shop.example.test", 8443), /*throwOnAddress=*/true);
  km::CompositeX509ExtendedKeyManager composite(threeManagers(), {});
  EXPECT_EQ(composite.chooseClientAlias({"EC"}, {}, &examined), "beta");
  EXPECT_EQ(composite.chooseServerAlias("EC", {}, &examined), "beta");
}

TEST(CompositeKeyManagerTest, AFailingInnerManagerEndsTheQuestion) {
  auto failing = std::make_shared<FakeKeyManager>("x");
  failing->failure = std::make_exception_ptr(std::runtime_error("inner broke"));
  auto behind = std::make_shared<FakeKeyManager>("alpha");
  km::CompositeX509ExtendedKeyManager composite({failing, behind}, {});
  EXPECT_THROW(composite.chooseClientAlias({"EC"}, {}, nullptr), std::runtime_error);
  EXPECT_TRUE(behind->calls().empty());
}

struct ClientRouteCase {
  const char* name;
  km::IdentityRoute routes;
  std::optional<std::string> expected;  // inner managers choose "beta", then "alpha"
};

// Client side: the peer is shop.example.test:8443, by socket and by engine alike.
TEST(CompositeKeyManagerTest, ClientRoutesMatchThePeersHostAndPort) {
  const std::vector<ClientRouteCase> cases = {
      {"host contains the peer's host, same port", {{"alpha", {uri("https://api.shop.example.test:8443/x")}}}, "alpha"},
      {"exact host and port", {{"alpha", {uri("https://shop.example.test:8443")}}}, "alpha"},
      {"host and port met by different addresses",
       {{"alpha", {uri("https://shop.example.test"), uri("https://elsewhere.test:8443")}}},
       "alpha"},
      {"address without a port never matches", {{"alpha", {uri("https://shop.example.test")}}}, "beta"},
      {"other port", {{"alpha", {uri("https://shop.example.test:443")}}}, "beta"},
      {"address host only a part of the peer's host", {{"alpha", {uri("https://example.test:8443")}}}, "beta"},
      {"case-sensitive", {{"alpha", {uri("https://SHOP.example.test:8443")}}}, "beta"},
      {"address without a host", {{"alpha", {uri("https://my_host:8443")}}}, "beta"},
      {"route applies but no inner manager chooses its alias",
       {{"gamma", {uri("https://shop.example.test:8443")}}},
       std::nullopt},
      {"first qualifying route by alias order",
       {{"beta", {uri("https://shop.example.test:8443")}}, {"alpha", {uri("https://shop.example.test:8443")}}},
       "alpha"},
  };
  FakeSocket socket(InetSocketAddress("shop.example.test", 8443));
  FakeEngine engine("shop.example.test", 8443);
  for (const auto& c : cases) {
    km::CompositeX509ExtendedKeyManager composite(threeManagers(), c.routes);
    EXPECT_EQ(composite.chooseClientAlias({"EC"}, {}, &socket), c.expected) << c.name << " (socket)";
    EXPECT_EQ(composite.chooseEngineClientAlias({"EC"}, {}, &engine), c.expected) << c.name << " (engine)";
    // Server choices of the same peers are never routed by host and port.
    EXPECT_EQ(composite.chooseEngineServerAlias("EC", {}, &engine), "beta") << c.name;
  }
}

TEST(CompositeKeyManagerTest, PeersThatCannotBeRoutedGetTheFirstChosenAlias) {
  km::IdentityRoute routes{{"alpha", {uri("https://shop.example.test:8443"), uri("https://localhost:8443")}}};
  km::CompositeX509ExtendedKeyManager composite(threeManagers(), routes);
  FakeSocket unconnected;
  FakeEngine anonymous(std::nullopt, 8443);
  EXPECT_EQ(composite.chooseClientAlias({"EC"}, {}, &unconnected), "beta");
  EXPECT_EQ(composite.chooseClientAlias({"EC"}, {}, nullptr), "beta");
  EXPECT_EQ(composite.chooseEngineClientAlias({"EC"}, {}, nullptr), "beta");
  EXPECT_EQ(composite.chooseEngineClientAlias({"EC"}, {}, &anonymous), "beta");
  // A plain socket is no TLS socket: no handshake session to read server names from.
  FakeSocket plain(InetSocketAddress("shop.example.test", 8443));
  EXPECT_EQ(composite.chooseServerAlias("EC", {}, &plain), "beta");
  EXPECT_EQ(composite.chooseServerAlias("EC", {}, nullptr), "beta");
}

struct ServerRouteCase {
  const char* name;
  std::vector<std::string> requestedNames;
  std::optional<std::string> expected;
};

// Server side: the route is https://shop.example.test (ports play no part).
TEST(CompositeKeyManagerTest, ServerRoutesMatchTheRequestedServerNames) {
  const std::vector<ServerRouteCase> cases = {
      {"the route's host", {"shop.example.test"}, "alpha"},
      {"a part of the route's host", {"example.test"}, "alpha"},
      {"one of several names", {"other.test", "shop.example.test"}, "alpha"},
      {"a name the route's host is only a part of", {"www.shop.example.test"}, "beta"},
      {"case-sensitive", {"Shop.example.test"}, "beta"},
      {"no server name", {}, "beta"},
  };
  km::IdentityRoute routes{{"alpha", {uri("https://shop.example.test")}}};
  for (const auto& c : cases) {
    km::CompositeX509ExtendedKeyManager composite(threeManagers(), routes);
    auto session = std::make_shared<FakeSession>();
    session->serverNames = c.requestedNames;
    FakeEngine engine("client.test", 50000, session);
    EXPECT_EQ(composite.chooseEngineServerAlias("EC", {}, &engine), c.expected) << c.name;
  }
  km::CompositeX509ExtendedKeyManager composite(threeManagers(), routes);
  FakeEngine outsideHandshake("client.test", 50000, nullptr);
  EXPECT_EQ(composite.chooseEngineServerAlias("EC", {}, &outsideHandshake), "beta");
}

TEST(CompositeKeyManagerTest, RouteAddressesAreTheHostAndPortOfAUri) {
  EXPECT_EQ(uri("https://shop.example.test:8443/path"), (km::RouteAddress{"shop.example.test", 8443}));
  EXPECT_EQ(uri("https://shop.example.test"), (km::RouteAddress{"shop.example.test", -1}));
  EXPECT_EQ(uri("https://my_host:8443"), (km::RouteAddress{std::nullopt, -1}));
  EXPECT_THROW(uri("https://shop example"), std::invalid_argument);
}

}  // namespace
