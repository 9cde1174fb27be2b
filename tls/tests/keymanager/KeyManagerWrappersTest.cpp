#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "tls/keymanager/CompositeX509ExtendedKeyManager.hpp"
#include "tls/keymanager/HotSwappableX509ExtendedKeyManager.hpp"
#include "tls/keymanager/LoggingX509ExtendedKeyManager.hpp"
#include "tls/keymanager/X509KeyManagerWrapper.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/tests/keymanager/KeyManagerFakes.hpp"

namespace km = nl::morvane::ssl::keymanager;
using namespace kmtest;
using tls::platform::log::LogCapture;
using tls::test::FakeEngine;
using KM = std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager>;

namespace {

constexpr const char* kMissingKeyManager =
    "No valid KeyManager has been provided. KeyManager must be present, but was absent.";
const std::string kLogger = "nl.morvane.ssl.keymanager.LoggingX509ExtendedKeyManager";

struct Fixture {
  fixtures::Pki pki;
  fixtures::Cert leaf = pki.leaf("alpha.test");
  Identity alpha = Identity::of(leaf, &pki.intermediate());
  Issuers issuers{tls::test::toPlatform(pki.root()).getSubjectX500Principal()};
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

TEST(KeyManagerWrappersTest, EveryWrapperRefusesAnAbsentDelegate) {
  KM none;
  const std::vector<std::function<void()>> constructions = {
      [] { km::X509KeyManagerWrapper x(std::shared_ptr<tls::platform::ssl::X509KeyManager>{}); },
      [&] { km::HotSwappableX509ExtendedKeyManager x(none); },
      [&] { km::LoggingX509ExtendedKeyManager x(none); },
      [&] {
        km::CompositeX509ExtendedKeyManager x({std::make_shared<FakeKeyManager>(), none}, {});
      },
  };
  for (std::size_t i = 0; i < constructions.size(); ++i) {
    try {
      constructions[i]();
      ADD_FAILURE() << "construction " << i << " accepted an absent delegate";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), kMissingKeyManager) << "construction " << i;
    }
  }
}

// Each layer in front of one extended delegate hands every operation to the same slot with the same
// arguments and returns the delegate's answer unchanged (a mix-up of the client and server slots or
// of the socket and engine forms would pass a test that only counts calls).
TEST(KeyManagerWrappersTest, EveryLayerForwardsEachOperationToTheSameSlotWithItsArguments) {
  using Delegate = std::shared_ptr<FakeKeyManager>;
  const std::vector<std::pair<const char*, std::function<KM(Delegate)>>> layers = {
      {"logging", [](Delegate d) { return std::make_shared<km::LoggingX509ExtendedKeyManager>(d); }},
      {"hot-swappable", [](Delegate d) { return std::make_shared<km::HotSwappableX509ExtendedKeyManager>(d); }},
      {"composite of one, no routes",
       [](Delegate d) {
         return std::make_shared<km::CompositeX509ExtendedKeyManager>(std::vector<KM>{d}, km::IdentityRoute{});
       }},
  };
  Socket socket;  // never connected
  FakeEngine engine("peer.test", 8443);
  const auto& f = fixture();
  for (const auto& [name, wrap] : layers) {
    auto delegate = std::make_shared<FakeKeyManager>("client-alias", "server-alias");
    delegate->with("alpha", f.alpha);
    KM manager = wrap(delegate);
    EXPECT_EQ(manager->chooseClientAlias({"RSA", "EC"}, f.issuers, &socket), "client-alias") << name;
    EXPECT_EQ(manager->chooseServerAlias("EC", {}, &socket), "server-alias") << name;
    EXPECT_EQ(manager->getCertificateChain("alpha"), f.alpha.chain) << name;
    EXPECT_EQ(manager->getPrivateKey("alpha"), f.alpha.key) << name;
    EXPECT_EQ(manager->chooseEngineClientAlias({"EC"}, {}, &engine), "client-alias") << name;
    EXPECT_EQ(manager->chooseEngineServerAlias("RSA", f.issuers, &engine), "server-alias") << name;

    auto calls = delegate->calls();
    ASSERT_EQ(calls.size(), 6u) << name;
    const std::vector<Call> expected = {
        {1, {"RSA", "EC"}, 1, "", &socket, nullptr}, {2, {"EC"}, 0, "", &socket, nullptr},
        {3, {}, 0, "alpha", nullptr, nullptr},       {4, {}, 0, "alpha", nullptr, nullptr},
        {5, {"EC"}, 0, "", nullptr, &engine},        {6, {"RSA"}, 1, "", nullptr, &engine},
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].slot, expected[i].slot) << name << " call " << i;
      EXPECT_EQ(calls[i].keyTypes, expected[i].keyTypes) << name << " call " << i;
      EXPECT_EQ(calls[i].issuerCount, expected[i].issuerCount) << name << " call " << i;
      EXPECT_EQ(calls[i].alias, expected[i].alias) << name << " call " << i;
      EXPECT_EQ(calls[i].socket, expected[i].socket) << name << " call " << i;
      EXPECT_EQ(calls[i].engine, expected[i].engine) << name << " call " << i;
    }
  }
}

TEST(KeyManagerWrappersTest, WrapperAnswersTheEngineChoicesWithThePlainChoicesWithoutASocket) {
  auto plain = std::make_shared<FakePlainKeyManager>("client-alias", "server-alias");
  km::X509KeyManagerWrapper wrapper(plain);
  FakeEngine engine("peer.test", 8443);
  Socket socket;

  EXPECT_EQ(wrapper.chooseEngineClientAlias({"RSA"}, fixture().issuers, &engine), "client-alias");
  EXPECT_EQ(wrapper.chooseEngineServerAlias("EC", {}, &engine), "server-alias");
  EXPECT_EQ(wrapper.chooseClientAlias({"EC"}, {}, &socket), "client-alias");
  EXPECT_EQ(wrapper.getCertificateChain("x"), Chain{});
  EXPECT_EQ(wrapper.getPrivateKey("x"), nullptr);

  ASSERT_EQ(plain->calls.size(), 5u);
  EXPECT_EQ(plain->calls[0].slot, 1);
  EXPECT_EQ(plain->calls[0].keyTypes, KeyTypes{"RSA"});
  EXPECT_EQ(plain->calls[0].issuerCount, 1u);
  EXPECT_EQ(plain->calls[0].socket, nullptr);
  EXPECT_EQ(plain->calls[1].slot, 2);
  EXPECT_EQ(plain->calls[1].keyTypes, KeyTypes{"EC"});
  EXPECT_EQ(plain->calls[1].socket, nullptr);
  EXPECT_EQ(plain->calls[2].socket, &socket);
  EXPECT_EQ(plain->calls[3].slot, 3);
  EXPECT_EQ(plain->calls[4].slot, 4);

  // A plain manager that chooses nothing makes the engine forms answer nothing as well.
  km::X509KeyManagerWrapper silent(std::make_shared<FakePlainKeyManager>(std::nullopt, std::nullopt));
  EXPECT_EQ(silent.chooseEngineClientAlias({"RSA"}, {}, &engine), std::nullopt);
}

TEST(KeyManagerWrappersTest, HotSwappablePassesFailuresUnchangedAndNeverKeepsTheLock) {
  auto delegate = std::make_shared<FakeKeyManager>("a", "b");
  auto failure = std::make_exception_ptr(tls::platform::IllegalStateException("delegate broke"));
  delegate->failure = failure;
  auto manager = std::make_shared<km::HotSwappableX509ExtendedKeyManager>(delegate);
  FakeEngine engine;

  const std::vector<std::function<void()>> operations = {
      [&] { manager->chooseClientAlias({"EC"}, {}, nullptr); },
      [&] { manager->chooseServerAlias("EC", {}, nullptr); },
      [&] { manager->getCertificateChain("a"); },
      [&] { manager->getPrivateKey("a"); },
      [&] { manager->chooseEngineClientAlias({"EC"}, {}, &engine); },
      [&] { manager->chooseEngineServerAlias("EC", {}, &engine); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    try {
      operations[i]();
      ADD_FAILURE() << "operation " << i << " did not fail";
    } catch (const tls::platform::IllegalStateException& e) {
      EXPECT_EQ(std::current_exception(), failure) << "operation " << i;  // the same object
    }
  }

  // The read side re-enters, and a call on another thread is not blocked by one in flight.
  delegate->failure = nullptr;
  std::promise<void> inside;
  std::promise<void> release;
  auto released = release.get_future().share();
  delegate->during = [&, done = false]() mutable {
    if (done) return;
    done = true;
    EXPECT_EQ(manager->getPrivateKey("none"), nullptr);  // re-entry on the same thread
    inside.set_value();
    released.wait();
  };
  auto first = std::async(std::launch::async, [&] { return manager->chooseClientAlias({"EC"}, {}, nullptr); });
  inside.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return manager->chooseServerAlias("EC", {}, nullptr); });
  ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(second.get(), "b");
  release.set_value();
  EXPECT_EQ(first.get(), "a");
}

struct LogCase {
  const char* name;
  std::function<void(km::LoggingX509ExtendedKeyManager&)> call;
  std::vector<std::string> entries;
};

TEST(LoggingKeyManagerTest, WritesTheAttemptAndWhatWasFoundWithExactTexts) {
  const auto& f = fixture();
  const std::string issuersText = "[" + f.issuers[0].toString() + "]";
  const std::string chainText = "[" + f.alpha.chain[0].toString() + ", " + f.alpha.chain[1].toString() + "]";
  Socket socket;
  FakeEngine engine("peer.test", 8443);

  const std::vector<LogCase> cases = {
      {"client, socket, no issuers",
       [&](auto& m) {
         m.chooseClientAlias({"RSA", "EC"}, {}, &socket);
       },
       {"Attempting to find a client alias for key types [RSA, EC], while also using the Socket.",
        "Found the following client aliases [alpha] for key types [RSA, EC], while also using the Socket."}},
      {"client, one issuer, no peer",
       [&](auto& m) { m.chooseClientAlias({"EC"}, f.issuers, nullptr); },
       {"Attempting to find a client alias for key types [EC]. See below for list of the issuers:\n" + issuersText,
        "Found the following client aliases [alpha] for key types [EC]. See below for list of the issuers:\n" +
            issuersText}},
      {"server, socket: one-element list, nothing found",
       [&](auto& m) { m.chooseServerAlias("RSA", {}, &socket); },
       {"Attempting to find a server alias for key types [RSA], while also using the Socket."}},
      {"engine client",
       [&](auto& m) { m.chooseEngineClientAlias({"EC"}, {}, &engine); },
       {"Attempting to find a client alias for key types [EC], while also using the SSLEngine.",
        "Found the following client aliases [alpha] for key types [EC], while also using the SSLEngine."}},
      {"engine server without engine",
       [&](auto& m) { m.chooseEngineServerAlias("EC", f.issuers, nullptr); },
       {"Attempting to find a server alias for key types [EC]. See below for list of the issuers:\n" + issuersText}},
      {"chain found",
       [&](auto& m) { m.getCertificateChain("alpha"); },
       {"Attempting to get the certificate chain for the alias: alpha",
        "Found the certificate chain with a size of 2 for the alias: alpha. See below for the full chain:\n" +
            chainText}},
      {"chain unknown",
       [&](auto& m) { m.getCertificateChain("beta"); },
       {"Attempting to get the certificate chain for the alias: beta"}},
      {"key found",
       [&](auto& m) { m.getPrivateKey("alpha"); },
       {"Attempting to get the private key for the alias: alpha", "Found a private key for the alias: alpha"}},
      {"key unknown",
       [&](auto& m) { m.getPrivateKey("beta"); },
       {"Attempting to get the private key for the alias: beta"}},
  };
  for (const auto& c : cases) {
    // The client side finds "alpha"; the server side finds nothing.
    auto delegate = std::make_shared<FakeKeyManager>("alpha", std::nullopt);
    delegate->with("alpha", f.alpha);
    km::LoggingX509ExtendedKeyManager manager(delegate);
    LogCapture capture({kLogger});
    c.call(manager);
    EXPECT_EQ(capture.texts(kLogger), c.entries) << c.name;
    for (const auto& entry : capture.entries()) EXPECT_EQ(entry.level, tls::platform::log::Level::DEBUG) << c.name;
  }
}

TEST(LoggingKeyManagerTest, ReturnsTheDelegatesAnswersAndFailuresUnchangedAndNeverLogsTheKey) {
  const auto& f = fixture();
  auto delegate = std::make_shared<FakeKeyManager>("", std::nullopt);
  delegate->with("alpha", f.alpha);
  km::LoggingX509ExtendedKeyManager manager(delegate);
  LogCapture capture({kLogger});

  // An empty alias is an alias: it is returned and reported.
  EXPECT_EQ(manager.chooseClientAlias({"EC"}, {}, nullptr), "");
  EXPECT_EQ(manager.getPrivateKey("alpha"), f.alpha.key);
  EXPECT_EQ(manager.getCertificateChain("beta"), Chain{});
  const std::string keyPem = f.leaf.key().pem();
  const std::string keyBody = keyPem.substr(keyPem.find('\n') + 1, 40);
  for (const auto& text : capture.texts()) {
    EXPECT_EQ(text.find(keyBody), std::string::npos) << text;
    EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos) << text;
  }
  EXPECT_EQ(capture.texts(kLogger).at(1), "Found the following client aliases [] for key types [EC].");

  // A failing delegate: the attempt is written, the failure passes, nothing is reported found.
  capture.clear();
  delegate->failure = std::make_exception_ptr(std::runtime_error("broken"));
  EXPECT_THROW(manager.chooseClientAlias({"EC"}, {}, nullptr), std::runtime_error);
  EXPECT_EQ(capture.texts(kLogger), std::vector<std::string>{"Attempting to find a client alias for key types [EC]."});
}

}  // namespace
