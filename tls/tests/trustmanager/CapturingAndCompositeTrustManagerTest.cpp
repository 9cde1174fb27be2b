/*
 * Exercises a trust manager that records the chains presented to it, and one that asks a list of
 * managers in turn until one accepts. Fakes with fixed outcomes stand behind each wrapper, the
 * checks are driven through its overloads, and the results are compared with the fakes' call
 * records and the collector's contents. Failures are compared as exception pointers, so equality
 * means the same exception object came back and not merely one with the same text.
 */
#include <gtest/gtest.h>

#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/CompositeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"

namespace trust = nl::morvane::ssl::trustmanager;
using namespace tmtest;
namespace platform = tls::platform;
using Collector = trust::CertificateCapturingX509ExtendedTrustManager::Collector;
using Managers = std::vector<std::shared_ptr<platform::ssl::X509ExtendedTrustManager>>;

namespace {

// Six checks with the sample chain and one with its reverse make seven delegate calls. At three
// certificates per chain the collector must hold 21 entries: six repeats of the chain, then the
// reversed one. Repeated certificates are therefore kept, and a refusal does not undo the
// recording.
TEST(CapturingTrustManagerTest, RecordsEveryChainInOrderAndKeepsRejectedOnes) {
  auto collector = std::make_shared<Collector>();
  auto rejecting = FakeExtendedTrustManager::rejecting("not trusted");
  trust::CertificateCapturingX509ExtendedTrustManager capturing(rejecting, collector);

  const Chain& chain = sampleChain();
  Chain reversed(chain.rbegin(), chain.rend());
  auto outcomes = runAllChecks(capturing, chain, nullptr, nullptr);
  for (auto& o : outcomes) EXPECT_EQ(o, rejecting->failure());
  EXPECT_THROW(capturing.checkServerTrusted(reversed, "RSA"), platform::CertificateException);

  Chain expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), chain.begin(), chain.end());
  expected.insert(expected.end(), reversed.begin(), reversed.end());
  EXPECT_EQ(collector->snapshot(), expected);
  EXPECT_EQ(rejecting->calls().size(), 7u);
}

TEST(CapturingTrustManagerTest, EmptyChainRecordsNothingButStillAsksTheDelegate) {
  auto collector = std::make_shared<Collector>();
  auto delegate = FakeExtendedTrustManager::accepting(sampleChain());
  trust::CertificateCapturingX509ExtendedTrustManager capturing(delegate, collector);
  // The cast selects the Socket overload, which the fake records as slot 6; a bare nullptr would
  // be ambiguous between Socket* and SSLEngine*.
  capturing.checkServerTrusted(Chain{}, "RSA", static_cast<Socket*>(nullptr));
  EXPECT_TRUE(collector->empty());
  ASSERT_EQ(delegate->calls().size(), 1u);
  EXPECT_EQ(delegate->calls()[0].slot, 6);
  EXPECT_EQ(capturing.getAcceptedIssuers(), sampleChain());
}

TEST(CapturingTrustManagerTest, ConcurrentChecksNeverInterleaveTheirChains) {
  auto collector = std::make_shared<Collector>();
  // The delegate has to accept both chains, because an exception leaving a thread function would
  // terminate the process.
  trust::CertificateCapturingX509ExtendedTrustManager capturing(trust::UnsafeX509ExtendedTrustManager::getInstance(),
                                                                collector);
  const Chain& chain = sampleChain();
  // This chain has the same length as the sample, so block boundaries stay at multiples of three
  // whichever thread records first. A block that mixed certificates from both chains would equal
  // neither of them.
  Chain other{chain[2], chain[2], chain[2]};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads present the sample chain and even threads the repeated certificate.
      for (int i = 0; i < 200; ++i) capturing.checkServerTrusted(t % 2 ? chain : other, "RSA");
    });
  }
  for (auto& th : threads) th.join();
  auto all = collector->snapshot();
  // Four threads, 200 checks each and three certificates per check give 2400 entries. The loop
  // below needs this exact size, since it steps through whole blocks of three.
  ASSERT_EQ(all.size(), 4u * 200u * 3u);
  for (std::size_t i = 0; i < all.size(); i += 3) {
    Chain block(all.begin() + i, all.begin() + i + 3);
    EXPECT_TRUE(block == chain || block == other) << "interleaved at " << i;
  }
}

// Each check walks the list from the start: the first manager is asked all six times, although the
// second accepted on the earlier checks. The third would refuse, but is never reached.
TEST(CompositeTrustManagerTest, FirstAcceptingManagerWinsAndLaterOnesAreNotAsked) {
  auto first = FakeExtendedTrustManager::rejecting("first refuses");
  auto second = FakeExtendedTrustManager::accepting();
  auto third = FakeExtendedTrustManager::rejecting("third refuses");
  trust::CompositeX509ExtendedTrustManager composite(Managers{first, second, third});

  for (auto& o : runAllChecks(composite, sampleChain(), nullptr, nullptr)) EXPECT_FALSE(o);
  EXPECT_EQ(first->calls().size(), 6u);
  EXPECT_EQ(second->calls().size(), 6u);
  EXPECT_TRUE(third->calls().empty());
}

TEST(CompositeTrustManagerTest, AllRefusalsAreCombinedInOrder) {
  auto first = FakeExtendedTrustManager::rejecting("first refuses");
  auto second = FakeExtendedTrustManager::rejecting("second refuses");
  trust::CompositeX509ExtendedTrustManager composite(Managers{first, second});
  FakeEngine engine("h", 1);

  for (auto& o : runAllChecks(composite, sampleChain(), nullptr, &engine)) {
    // Rethrowing a null exception_ptr is undefined behaviour, so an accepted check must stop the
    // test here.
    ASSERT_TRUE(o);
    try {
      std::rethrow_exception(o);
    } catch (const platform::CertificateException& e) {
      EXPECT_EQ(e.getMessage().value_or(""), "None of the TrustManagers trust this certificate chain");
      ASSERT_EQ(e.getSuppressed().size(), 2u);
      // The composite throws an exception of its own and attaches the managers' original exception
      // objects in list order.
      EXPECT_EQ(e.getSuppressed()[0], first->failure());
      EXPECT_EQ(e.getSuppressed()[1], second->failure());
    }
  }
}

// With no managers the outcome is still a refusal, under the same message as when managers refuse.
// The empty suppressed list is what tells the two cases apart.
TEST(CompositeTrustManagerTest, EmptyCompositeRejectsEverythingWithoutSuppressed) {
  trust::CompositeX509ExtendedTrustManager composite(Managers{});
  for (auto& o : runAllChecks(composite, Chain{}, nullptr, nullptr)) {
    try {
      std::rethrow_exception(o);
    } catch (const platform::CertificateException& e) {
      EXPECT_STREQ(e.what(), "None of the TrustManagers trust this certificate chain");
      EXPECT_TRUE(e.getSuppressed().empty());
    }
  }
  EXPECT_TRUE(composite.getAcceptedIssuers().empty());
}

TEST(CompositeTrustManagerTest, InvalidAlgorithmParameterCauseCountsAsRefusalOtherRunTimeFailuresEscape) {
  auto iape = std::make_exception_ptr(platform::InvalidAlgorithmParameterException("the trustAnchors parameter must be non-empty"));
  // The outer exception is not a certificate failure; it is the type of its cause that makes the
  // composite treat it as a refusal and go on to the next manager.
  auto causedByIape = FakeExtendedTrustManager::throwing(
      std::make_exception_ptr(platform::RuntimeException("unexpected error", iape)));
  auto accepting = FakeExtendedTrustManager::accepting();

  trust::CompositeX509ExtendedTrustManager tolerant(Managers{causedByIape, accepting});
  EXPECT_NO_THROW(tolerant.checkServerTrusted(sampleChain(), "RSA"));

  trust::CompositeX509ExtendedTrustManager refusing(Managers{causedByIape});
  try {
    refusing.checkServerTrusted(sampleChain(), "RSA");
    FAIL() << "accepted";
  } catch (const platform::CertificateException& e) {
    ASSERT_EQ(e.getSuppressed().size(), 1u);
    const auto* wrapped = platform::asThrowable(e.getSuppressed()[0]);
    ASSERT_NE(wrapped, nullptr);
    // The suppressed entry is not the exception that was thrown: its text "unexpected error" is
    // gone, replaced by the cause's type name and message, while the cause object itself is kept.
    EXPECT_EQ(wrapped->getCause(), iape);
    EXPECT_EQ(wrapped->getMessage().value_or(""),
              "tls::platform::InvalidAlgorithmParameterException: the trustAnchors parameter must be non-empty");
  }

  // Another cause, no cause, or a failure outside the certificate family: it leaves at once.
  const std::vector<std::exception_ptr> escaping = {
      std::make_exception_ptr(platform::RuntimeException("other cause", std::make_exception_ptr(platform::KeyStoreException("k")))),
      std::make_exception_ptr(platform::IllegalStateException("no cause")),
      std::make_exception_ptr(std::logic_error("foreign")),
  };
  for (const auto& failure : escaping) {
    // This manager would accept, so a composite that wrongly swallowed the failure would return
    // normally and be noticed.
    auto later = FakeExtendedTrustManager::accepting();
    trust::CompositeX509ExtendedTrustManager composite(Managers{FakeExtendedTrustManager::throwing(failure), later});
    try {
      composite.checkClientTrusted(sampleChain(), "RSA");
      // ADD_FAILURE does not return from the test, so the remaining failures in the list are still
      // tried.
      ADD_FAILURE() << "accepted";
    } catch (...) {
      EXPECT_EQ(std::current_exception(), failure);
    }
    EXPECT_TRUE(later->calls().empty());
  }
}

TEST(CompositeTrustManagerTest, AcceptedIssuersAreConcatenatedWithDuplicates) {
  const Chain& c = sampleChain();
  trust::CompositeX509ExtendedTrustManager composite(
      Managers{FakeExtendedTrustManager::accepting({c[0], c[1]}), FakeExtendedTrustManager::accepting({c[0]})});
  // Issuers follow the order of the managers, and c[0] appears twice because both managers report
  // it.
  EXPECT_EQ(composite.getAcceptedIssuers(), (Chain{c[0], c[1], c[0]}));
}

}  // namespace
