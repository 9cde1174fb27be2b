/*
 * Drives two trust manager wrappers around a fake delegate that accepts or rejects as told and
 * records its calls. The logging wrapper is checked through captured log entries, compared
 * character by character, and must pass the delegate's verdict on unchanged. The enhanceable
 * wrapper is checked through a predicate that either trusts a chain by itself or leaves the
 * decision to the delegate. The delegate's call count shows in both cases whether it was
 * consulted.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tls/model/TrustManagerParameters.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/platform/net/Socket.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/trustmanager/EnhanceableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/LoggingX509ExtendedTrustManager.hpp"

namespace trust = nl::morvane::ssl::trustmanager;
namespace model = nl::morvane::ssl::model;
using namespace tmtest;
using tls::platform::CertificateException;
using tls::platform::log::Level;
using tls::platform::log::LogCapture;
using tls::platform::net::InetSocketAddress;
using tls::test::FakeSocket;

namespace {

const std::string kLogger = "nl.morvane.ssl.trustmanager.LoggingX509ExtendedTrustManager";

// Rebuilds the chain part of a log entry: two certificates a and b give "[a, b]", an empty chain
// gives "[]".
std::string chainText(const Chain& chain) {
  std::string text = "[";
  for (std::size_t i = 0; i < chain.size(); ++i) text += (i ? ", " : "") + chain[i].toString();
  return text + "]";
}

// One row: the check to call on the manager and the first line its log entry must have; the chain
// text is added during the comparison.
struct LogCase {
  const char* name;
  std::function<void(trust::LoggingX509ExtendedTrustManager&, const Chain&)> check;
  std::string firstLine;
};

TEST(LoggingTrustManagerTest, WritesOneExactEntryPerCheckBeforeTheDelegateDecides) {
  FakeSocket socket(InetSocketAddress("shop.example.test", 8443));
  FakeEngine engine("engine.example.test", 9443);
  // An engine without a peer has no host and port -1, which the entry must print as "null:-1".
  FakeEngine anonymousEngine(std::nullopt, -1);
  // The CR and LF in this host must come out as the visible text \x0D\x0A, so that the forged part
  // stays on the first line of the entry.
  FakeSocket hostile(InetSocketAddress("evil\r\nWARN forged", 1));

  const std::vector<LogCase> cases = {
      {"plain server", [](auto& m, auto& c) { m.checkServerTrusted(c, "RSA"); },
       "Validating the certificate chain of the server with authentication type RSA. See below for the full chain of the server:"},
      {"plain client", [](auto& m, auto& c) { m.checkClientTrusted(c, "EC"); },
       "Validating the certificate chain of the client with authentication type EC. See below for the full chain of the client:"},
      {"client socket", [&](auto& m, auto& c) { m.checkClientTrusted(c, "RSA", &socket); },
       "Validating the certificate chain of the client[shop.example.test:8443] with authentication type RSA, while also "
       "using the Socket. See below for the full chain of the client:"},
      {"server engine", [&](auto& m, auto& c) { m.checkServerTrusted(c, "UNKNOWN", &engine); },
       "Validating the certificate chain of the server[engine.example.test:9443] with authentication type UNKNOWN, while "
       "also using the SSLEngine. See below for the full chain of the server:"},
      {"engine without peer", [&](auto& m, auto& c) { m.checkClientTrusted(c, "RSA", &anonymousEngine); },
       "Validating the certificate chain of the client[null:-1] with authentication type RSA, while also using the "
       "SSLEngine. See below for the full chain of the client:"},
      {"control characters in the host", [&](auto& m, auto& c) { m.checkServerTrusted(c, "RSA", &hostile); },
       "Validating the certificate chain of the server[evil\\x0D\\x0AWARN forged:1] with authentication type RSA, while "
       "also using the Socket. See below for the full chain of the server:"},
  };

  auto delegate = FakeExtendedTrustManager::accepting();
  trust::LoggingX509ExtendedTrustManager manager(delegate);
  for (const auto& c : cases) {
    // A new capture for each row, so the count of one covers this check alone.
    LogCapture capture({kLogger});
    c.check(manager, sampleChain());
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_EQ(entries[0].logger, kLogger);
    EXPECT_EQ(entries[0].level, Level::DEBUG);
    EXPECT_EQ(entries[0].text, c.firstLine + "\n" + chainText(sampleChain())) << c.name;
  }
  // Six rows make six delegate calls: logging neither replaces a check nor repeats it.
  EXPECT_EQ(delegate->calls().size(), cases.size());
}

TEST(LoggingTrustManagerTest, RejectedChainIsLoggedThenTheFailurePasses) {
  auto rejecting = FakeExtendedTrustManager::rejecting("unknown issuer");
  trust::LoggingX509ExtendedTrustManager manager(rejecting);
  LogCapture capture({kLogger});
  try {
    // The empty chain shows that the entry is written, ending in "[]", even when there is no
    // certificate to print.
    manager.checkServerTrusted(Chain{}, "RSA");
    FAIL() << "accepted";
  } catch (...) {
    // Comparing exception pointers demands the very exception object of the delegate, not a
    // wrapped or rebuilt one.
    EXPECT_EQ(std::current_exception(), rejecting->failure());
  }
  ASSERT_EQ(capture.texts().size(), 1u);
  EXPECT_EQ(capture.texts()[0],
            "Validating the certificate chain of the server with authentication type RSA. See below for the full "
            "chain of the server:\n[]");
}

// Certificate text is chosen by the peer, so both an alternative name and the subject carry line
// breaks here. The forged words may appear in the entry, but not at the start of a line.
TEST(LoggingTrustManagerTest, LineBreaksSmuggledInThroughCertificateFieldsCannotStartARecord) {
  fixtures::CertTemplate certTemplate = fixtures::CertTemplate::server("localhost");
  certTemplate.dnsNames = {"a.test\r\nWARN nl.morvane.ssl.SSLFactory - forged"};
  certTemplate.subject = fixtures::Name().add("CN", "x\ny");
  Chain chain{toPlatform(fixtures::issue(certTemplate, nullptr))};

  trust::LoggingX509ExtendedTrustManager manager(FakeExtendedTrustManager::accepting());
  LogCapture capture({kLogger});
  manager.checkServerTrusted(chain, "RSA");
  ASSERT_EQ(capture.texts().size(), 1u);
  const std::string text = capture.texts()[0];
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // A plain search for a line feed would not do, because the entry itself has one between its
  // first line and the chain.
  EXPECT_EQ(text.find("\nWARN"), std::string::npos) << text;
  EXPECT_NE(text.find("WARN nl.morvane.ssl.SSLFactory - forged"), std::string::npos);  // still shown, indented
}

TEST(LoggingTrustManagerTest, NothingIsWrittenWhenDebugIsOff) {
  auto delegate = FakeExtendedTrustManager::accepting();
  trust::LoggingX509ExtendedTrustManager manager(delegate);
  // Capturing at INFO leaves DEBUG off; the check must still reach the delegate, as the call count
  // below shows.
  LogCapture capture({kLogger}, Level::INFO);
  manager.checkServerTrusted(sampleChain(), "RSA");
  EXPECT_TRUE(capture.entries().empty());
  EXPECT_EQ(delegate->calls().size(), 1u);
}

// A true predicate must settle all six check variants without the delegate, although that delegate
// would reject. A false one hands every variant over, and the delegate's own failure comes back.
TEST(EnhanceableTrustManagerTest, YesTrustsWithoutTheDelegateNoLeavesItToTheDelegate) {
  auto rejecting = FakeExtendedTrustManager::rejecting("rejected by delegate");
  trust::EnhanceableX509ExtendedTrustManager yes(rejecting, [](const model::TrustManagerParameters&) { return true; },
                                                 false);
  // runAllChecks gives one exception pointer per variant, and a null pointer means the chain was
  // accepted.
  for (auto& o : runAllChecks(yes, sampleChain(), nullptr, nullptr)) EXPECT_FALSE(o);
  EXPECT_TRUE(rejecting->calls().empty());

  trust::EnhanceableX509ExtendedTrustManager no(rejecting, [](const model::TrustManagerParameters&) { return false; },
                                                false);
  for (auto& o : runAllChecks(no, sampleChain(), nullptr, nullptr)) EXPECT_EQ(o, rejecting->failure());
  EXPECT_EQ(rejecting->calls().size(), 6u);
}

// The predicate records what it is given and returns false, so each variant runs to its end and
// leaves one row in seen.
TEST(EnhanceableTrustManagerTest, TheTestSeesExactlyTheArgumentsOfTheCheck) {
  std::vector<std::tuple<std::size_t, std::string, Socket*, SSLEngine*>> seen;
  auto delegate = FakeExtendedTrustManager::accepting();
  trust::EnhanceableX509ExtendedTrustManager manager(
      delegate,
      [&](const model::TrustManagerParameters& p) {
        seen.emplace_back(p.getChain().size(), p.getAuthType(), p.getSocket(), p.getSslEngine());
        return false;
      },
      false);
  FakeSocket socket(InetSocketAddress("h", 1));
  FakeEngine engine("h", 1);
  runAllChecks(manager, sampleChain(), &socket, &engine, "DHE_RSA");

  ASSERT_EQ(seen.size(), 6u);
  using Row = std::tuple<std::size_t, std::string, Socket*, SSLEngine*>;
  // The order follows runAllChecks: rows 0 and 1 have no connection, rows 2 and 4 the socket, rows
  // 3 and 5 the engine. The 3 is the length of the sample chain. Pointers are compared by address,
  // so the caller's own objects must arrive.
  EXPECT_EQ(seen[0], Row(3, "DHE_RSA", nullptr, nullptr));
  EXPECT_EQ(seen[1], Row(3, "DHE_RSA", nullptr, nullptr));
  EXPECT_EQ(seen[2], Row(3, "DHE_RSA", &socket, nullptr));
  EXPECT_EQ(seen[3], Row(3, "DHE_RSA", nullptr, &engine));
  EXPECT_EQ(seen[4], Row(3, "DHE_RSA", &socket, nullptr));
  EXPECT_EQ(seen[5], Row(3, "DHE_RSA", nullptr, &engine));
}

TEST(EnhanceableTrustManagerTest, FailingTestEndsTheCheckAndConcealmentHidesIssuers) {
  auto delegate = FakeExtendedTrustManager::accepting(sampleChain());
  trust::EnhanceableX509ExtendedTrustManager failing(
      delegate, [](const model::TrustManagerParameters&) -> bool { throw std::runtime_error("test broke"); }, true);
  // An exception from the predicate reaches the caller and counts neither as yes nor as no: the
  // delegate would accept, yet it is not asked.
  EXPECT_THROW(failing.checkServerTrusted(sampleChain(), "RSA"), std::runtime_error);
  EXPECT_TRUE(delegate->calls().empty());
  // The delegate does hold the sample chain as issuers; the last constructor argument, true here,
  // makes the wrapper return an empty list instead.
  EXPECT_TRUE(failing.getAcceptedIssuers().empty());

  // With false as the last argument the delegate's issuers show through, and a null predicate is
  // allowed.
  trust::EnhanceableX509ExtendedTrustManager open(delegate, nullptr, false);
  EXPECT_EQ(open.getAcceptedIssuers(), sampleChain());
  EXPECT_NO_THROW(open.checkServerTrusted(sampleChain(), "RSA"));  // no test: the delegate decides
  EXPECT_EQ(delegate->calls().size(), 1u);
}

}  // namespace
