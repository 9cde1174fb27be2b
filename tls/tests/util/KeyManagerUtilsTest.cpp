#include <gtest/gtest.h>

#include <stdexcept>

#include "tls/exception/GenericException.hpp"
#include "tls/keymanager/CompositeX509ExtendedKeyManager.hpp"
#include "tls/keymanager/HotSwappableX509ExtendedKeyManager.hpp"
#include "tls/keymanager/LoggingX509ExtendedKeyManager.hpp"
#include "tls/keymanager/X509KeyManagerWrapper.hpp"
#include "tls/model/KeyStoreHolder.hpp"
#include "tls/tests/keymanager/KeyManagerFakes.hpp"
#include "tls/util/KeyManagerUtils.hpp"

namespace km = nl::morvane::ssl::keymanager;
using namespace kmtest;
using nl::morvane::ssl::exception::GenericKeyManagerException;
using nl::morvane::ssl::util::KeyManagerUtils;
using KM = std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager>;
using PlainKM = std::shared_ptr<tls::platform::ssl::X509KeyManager>;

namespace {

template <class T>
std::shared_ptr<T> as(const KM& keyManager) {
  return std::dynamic_pointer_cast<T>(keyManager);
}

TEST(KeyManagerUtilsTest, OneManagerIsTheBaseAsItIs) {
  km::IdentityRoute builderRoute{{"alpha", {km::RouteAddress::fromUri("https://a.test:1")}}};

  auto plain = std::make_shared<FakePlainKeyManager>("p", "p");
  KM built = KeyManagerUtils::keyManagerBuilder().withKeyManager(plain).withIdentityRoute(builderRoute).build();
  auto wrapper = as<km::X509KeyManagerWrapper>(built);
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->getInnerKeyManager(), plain);

  auto extended = std::make_shared<FakeKeyManager>();
  EXPECT_EQ(KeyManagerUtils::combine(std::vector<KM>{extended}), extended);

  // A single composite keeps its own route, not the builder's.
  km::IdentityRoute ownRoute{{"own", {km::RouteAddress::fromUri("https://own.test:2")}}};
  auto composite = std::make_shared<km::CompositeX509ExtendedKeyManager>(std::vector<KM>{extended}, ownRoute);
  KM same = KeyManagerUtils::keyManagerBuilder()
                .withKeyManagers(std::vector<KM>{composite})
                .withIdentityRoute(builderRoute)
                .build();
  EXPECT_EQ(same, composite);
  EXPECT_EQ(as<km::CompositeX509ExtendedKeyManager>(same)->getIdentityRoute(), ownRoute);
}

TEST(KeyManagerUtilsTest, SeveralManagersBecomeOneCompositeOfTheirLeavesInOrderWithTheBuildersRoute) {
  auto a = std::make_shared<FakeKeyManager>("a");
  auto b = std::make_shared<FakeKeyManager>("b");
  auto c = std::make_shared<FakeKeyManager>("c");
  auto d = std::make_shared<FakeKeyManager>("d");
  auto plain = std::make_shared<FakePlainKeyManager>("p", "p");
  km::IdentityRoute innerRoute{{"inner", {km::RouteAddress::fromUri("https://inner.test:1")}}};
  auto nested = std::make_shared<km::CompositeX509ExtendedKeyManager>(
      std::vector<KM>{b, std::make_shared<km::CompositeX509ExtendedKeyManager>(std::vector<KM>{c, d}, innerRoute)},
      innerRoute);
  auto emptyComposite = std::make_shared<km::CompositeX509ExtendedKeyManager>(std::vector<KM>{}, innerRoute);

  km::IdentityRoute first{{"alpha", {km::RouteAddress::fromUri("https://a.test:1")}},
                          {"beta", {km::RouteAddress::fromUri("https://b.test:2")}}};
  km::IdentityRoute later{{"beta", {km::RouteAddress::fromUri("https://b2.test:3")}}};
  KM built = KeyManagerUtils::keyManagerBuilder()
                 .withKeyManager(a)
                 .withKeyManagers(std::vector<KM>{nested, emptyComposite})
                 .withKeyManager(plain)
                 .withKeyManager(a)
                 .withIdentityRoute(first)
                 .withIdentityRoute(later)
                 .build();

  auto composite = as<km::CompositeX509ExtendedKeyManager>(built);
  ASSERT_TRUE(composite);
  const auto& leaves = composite->getInnerKeyManagers();
  ASSERT_EQ(leaves.size(), 6u);
  EXPECT_EQ(leaves[0], a);
  EXPECT_EQ(leaves[1], b);
  EXPECT_EQ(leaves[2], c);
  EXPECT_EQ(leaves[3], d);
  ASSERT_TRUE(as<km::X509KeyManagerWrapper>(leaves[4]));
  EXPECT_EQ(as<km::X509KeyManagerWrapper>(leaves[4])->getInnerKeyManager(), plain);
  EXPECT_EQ(leaves[5], a);  // duplicates stay
  EXPECT_EQ(composite->getIdentityRoute(),
            (km::IdentityRoute{{"alpha", {km::RouteAddress::fromUri("https://a.test:1")}},
                               {"beta", {km::RouteAddress::fromUri("https://b2.test:3")}}}));
}

struct LayerCase {
  const char* name;
  bool logging;
  bool swappable;
  std::vector<const char*> layers;  // outermost first, down to the base
};

TEST(KeyManagerUtilsTest, LoggingSitsInsideTheHotSwappableLayer) {
  const std::vector<LayerCase> cases = {
      {"none", false, false, {"base"}},
      {"logging", true, false, {"logging", "base"}},
      {"swappable", false, true, {"swappable", "base"}},
      {"both", true, true, {"swappable", "logging", "base"}},
  };
  for (const auto& c : cases) {
    auto base = std::make_shared<FakeKeyManager>("a");
    KM layer = KeyManagerUtils::keyManagerBuilder()
                   .withKeyManager(base)
                   .withIdentities({})
                   .withSwappableKeyManager(c.swappable)
                   .withLoggingKeyManager(c.logging)
                   .withIdentityRoute({})
                   .build();
    for (const char* expected : c.layers) {
      ASSERT_TRUE(layer) << c.name;
      if (std::string(expected) == "swappable") {
        auto swappable = as<km::HotSwappableX509ExtendedKeyManager>(layer);
        ASSERT_TRUE(swappable) << c.name;
        layer = swappable->getInnerKeyManager();
      } else if (std::string(expected) == "logging") {
        auto logging = as<km::LoggingX509ExtendedKeyManager>(layer);
        ASSERT_TRUE(logging) << c.name;
        layer = logging->getInnerKeyManager();
      } else {
        EXPECT_EQ(layer, base) << c.name;
      }
    }
  }
  // The single-manager helpers wrap a plain manager first.
  auto plain = std::make_shared<FakePlainKeyManager>("p", "p");
  auto logging = as<km::LoggingX509ExtendedKeyManager>(KeyManagerUtils::createLoggingKeyManager(plain));
  ASSERT_TRUE(logging);
  EXPECT_TRUE(as<km::X509KeyManagerWrapper>(logging->getInnerKeyManager()));
  auto swappable = as<km::HotSwappableX509ExtendedKeyManager>(KeyManagerUtils::createSwappableKeyManager(plain));
  ASSERT_TRUE(swappable);
  EXPECT_TRUE(as<km::X509KeyManagerWrapper>(swappable->getInnerKeyManager()));
}

TEST(KeyManagerUtilsTest, MissingInputIsRefusedWithItsMessage) {
  try {
    KeyManagerUtils::keyManagerBuilder().withIdentities({}).withLoggingKeyManager(true).build();
    ADD_FAILURE() << "an empty builder built";
  } catch (const GenericKeyManagerException& e) {
    EXPECT_EQ(e.getMessage(), "Input does not contain KeyManagers");
  }
  EXPECT_THROW(KeyManagerUtils::combine(std::vector<KM>{}), GenericKeyManagerException);

  const char* missing = "No valid KeyManager has been provided. KeyManager must be present, but was absent.";
  const std::vector<std::function<void()>> absent = {
      [] { KeyManagerUtils::keyManagerBuilder().withKeyManager(PlainKM{}); },
      [] { KeyManagerUtils::createLoggingKeyManager(PlainKM{}); },
      [] { KeyManagerUtils::createSwappableKeyManager(PlainKM{}); },
  };
  for (std::size_t i = 0; i < absent.size(); ++i) {
    try {
      absent[i]();
      ADD_FAILURE() << "case " << i << " accepted an absent manager";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), missing) << "case " << i;
    }
  }

  // Key-store identities cannot become key managers here; the refusal says so instead of
  // building a context without them.
  std::vector<nl::morvane::ssl::model::KeyStoreHolder> identities;
  identities.emplace_back(tls::platform::security::KeyStore::getInstance("PKCS12"), "secret");
  try {
    KeyManagerUtils::keyManagerBuilder().withIdentities(identities);
    ADD_FAILURE() << "identities were accepted";
  } catch (const GenericKeyManagerException& e) {
    EXPECT_EQ(e.getMessage(), "Identity material from key stores is not supported");
  }
}

}  // namespace
