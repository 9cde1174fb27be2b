/*
 * Checks the trust manager wrappers in isolation, with fake delegates in place of real certificate
 * validation and without a handshake. A fake notes the slot, chain, authentication type and peer
 * of each call, and runAllChecks sends the six check overloads through a manager and gathers each
 * outcome as an exception pointer, null for acceptance. Comparing the two shows whether a layer
 * forwards, replaces or refuses a check. The hot-swappable manager has further tests for its read
 * and write lock, which use a second thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <stdexcept>

#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"
#include "tls/platform/net/Socket.hpp"
#include "tls/trustmanager/CertificateCapturingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/CompositeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/DummyX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/EnhanceableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/HotSwappableX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/JdkX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/LoggingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/UnsafeX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/X509TrustManagerWrapper.hpp"

namespace trust = nl::morvane::ssl::trustmanager;
using namespace tmtest;
using tls::platform::CertificateException;
using tls::platform::core::CopyOnWriteList;

namespace {

// The exact text is compared, both for the constructors and for a swap to an absent delegate.
constexpr const char* kMissingTrustManager =
    "No valid TrustManager has been provided. TrustManager must be present, but was absent.";

TEST(TrustManagerWrappersTest, EveryWrapperRefusesAnAbsentDelegate) {
  std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager> none;
  // Each construction is wrapped in a lambda so that it throws inside the loop's try block, where
  // the index tells which wrapper misbehaved.
  std::vector<std::function<void()>> constructions = {
      [&] { trust::DelegatingX509ExtendedTrustManager x(none); },
      [&] { trust::X509TrustManagerWrapper x(std::shared_ptr<tls::platform::ssl::X509TrustManager>{}); },
      [&] { trust::JdkX509ExtendedTrustManager x(none); },
      [&] { trust::HotSwappableX509ExtendedTrustManager x(none); },
      [&] { trust::CertificateCapturingX509ExtendedTrustManager x(none, std::make_shared<CopyOnWriteList<X509Certificate>>()); },
      [&] { trust::EnhanceableX509ExtendedTrustManager x(none, nullptr, false); },
      [&] { trust::LoggingX509ExtendedTrustManager x(none); },
  };
  for (std::size_t i = 0; i < constructions.size(); ++i) {
    try {
      constructions[i]();
      // Reached only if the constructor returned normally, which is the failure this test looks
      // for.
      ADD_FAILURE() << "construction " << i << " accepted an absent delegate";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), kMissingTrustManager) << "construction " << i;
    }
  }
}

TEST(TrustManagerWrappersTest, DelegatingManagerForwardsEverySlotWithItsArguments) {
  auto delegate = FakeExtendedTrustManager::accepting(sampleChain());
  trust::JdkX509ExtendedTrustManager manager(delegate);
  FakeEngine engine("peer.test", 8443);
  auto* socket = reinterpret_cast<Socket*>(0x1);  // never dereferenced by the fake

  auto outcomes = runAllChecks(manager, sampleChain(), socket, &engine, "ECDHE_RSA");
  for (auto& o : outcomes) EXPECT_FALSE(o);

  auto calls = delegate->calls();
  ASSERT_EQ(calls.size(), 6u);
  // Slots 1 and 2 are the client and server checks without a peer, 4 and 5 the client checks with
  // socket and engine, 6 and 7 the server checks with socket and engine.
  int expectedSlots[] = {1, 2, 4, 5, 6, 7};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].slot, expectedSlots[i]);
    EXPECT_EQ(calls[i].chainSize, 3u);
    EXPECT_EQ(calls[i].authType, "ECDHE_RSA");
  }
  // The index is the position in the call order, not the slot: calls[2] is slot 4, the client
  // check with a socket, and calls[3] is slot 5, the one with an engine.
  EXPECT_EQ(calls[2].socket, socket);
  EXPECT_EQ(calls[3].engine, &engine);
  EXPECT_EQ(calls[4].socket, socket);
  EXPECT_EQ(calls[5].engine, &engine);

  // The issuers are a copy in the delegate's order; changing one result leaves the next intact.
  auto first = manager.getAcceptedIssuers();
  ASSERT_EQ(first, sampleChain());
  // Overwrites the first entry of the returned list only; the next query must still give the
  // original three certificates.
  first[0] = sampleChain()[2];
  EXPECT_EQ(manager.getAcceptedIssuers(), sampleChain());
}

// Every manager that stands in front of one extended delegate hands each check to the same slot of
// that delegate with the same chain, authentication type and peer object (a mix-up of the client and
// server slots, or of the socket and engine overloads, would pass any test that only counts calls).
TEST(TrustManagerWrappersTest, EveryLayerForwardsEachCheckToTheSameSlotWithItsArguments) {
  using TM = std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager>;
  using Delegate = std::shared_ptr<FakeExtendedTrustManager>;
  // Each entry builds one kind of layer around a delegate, so a new wrapper is covered by adding a
  // row. The loop below gives each its own fake, which keeps the recorded calls apart.
  const std::vector<std::pair<const char*, std::function<TM(Delegate)>>> layers = {
      {"delegating", [](Delegate d) { return std::make_shared<trust::DelegatingX509ExtendedTrustManager>(d); }},
      {"jdk", [](Delegate d) { return std::make_shared<trust::JdkX509ExtendedTrustManager>(d); }},
      {"hot-swappable", [](Delegate d) { return std::make_shared<trust::HotSwappableX509ExtendedTrustManager>(d); }},
      {"capturing",
       [](Delegate d) {
         return std::make_shared<trust::CertificateCapturingX509ExtendedTrustManager>(
             d, std::make_shared<CopyOnWriteList<X509Certificate>>());
       }},
      {"logging", [](Delegate d) { return std::make_shared<trust::LoggingX509ExtendedTrustManager>(d); }},
      {"enhanceable, test says no",
       [](Delegate d) {
         // With a predicate that says no, the decision falls to the delegate, so this layer should
         // look like plain forwarding.
         return std::make_shared<trust::EnhanceableX509ExtendedTrustManager>(
             d, [](const nl::morvane::ssl::model::TrustManagerParameters&) { return false; }, false);
       }},
      {"composite of one",
       [](Delegate d) { return std::make_shared<trust::CompositeX509ExtendedTrustManager>(std::vector<TM>{d}); }},
  };

  Socket socket;  // never connected: a peer object that is safe to look at
  FakeEngine engine("peer.test", 8443);
  const Chain chain = sampleChain();
  // Chains of three and one certificates alternate between the checks, so a layer that passes on
  // the wrong chain shows up in the recorded size.
  const Chain shortChain{chain[0]};
  for (const auto& [name, wrap] : layers) {
    auto delegate = FakeExtendedTrustManager::accepting(chain);
    TM manager = wrap(delegate);
    // The digit in the authentication type names the slot the call must land in: "A1" belongs in
    // slot 1, "A7" in slot 7. A swapped overload then gives a mismatch.
    manager->checkClientTrusted(chain, "A1");
    manager->checkServerTrusted(shortChain, "A2");
    manager->checkClientTrusted(chain, "A4", &socket);
    manager->checkClientTrusted(shortChain, "A5", &engine);
    manager->checkServerTrusted(chain, "A6", &socket);
    manager->checkServerTrusted(shortChain, "A7", &engine);

    auto calls = delegate->calls();
    ASSERT_EQ(calls.size(), 6u) << name;
    const int slots[] = {1, 2, 4, 5, 6, 7};
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].slot, slots[i]) << name << " check " << i;
      EXPECT_EQ(calls[i].authType, "A" + std::to_string(slots[i])) << name;
      // Even positions were sent the full chain and odd ones the short chain. For i = 3 the
      // expected record is slot 5, type "A5" and one certificate.
      EXPECT_EQ(calls[i].chainSize, i % 2 == 0 ? 3u : 1u) << name << " check " << i;
      // Slots without a socket must record null, so a peer passed to the wrong overload is caught
      // as well as a missing one.
      EXPECT_EQ(calls[i].socket, (slots[i] == 4 || slots[i] == 6) ? &socket : nullptr) << name << " check " << i;
      EXPECT_EQ(calls[i].engine, (slots[i] == 5 || slots[i] == 7) ? &engine : nullptr) << name << " check " << i;
    }
    EXPECT_EQ(manager->getAcceptedIssuers(), chain) << name;
  }
}

TEST(TrustManagerWrappersTest, PlainWrapperRejectsWithTheSameFailureAndDropsThePeer) {
  auto failure = std::make_exception_ptr(CertificateException("untrusted chain"));
  auto plain = std::make_shared<FakePlainTrustManager>(failure);
  trust::X509TrustManagerWrapper wrapper(plain);
  FakeEngine engine("peer.test", 443);
  auto* socket = reinterpret_cast<Socket*>(0x1);

  auto outcomes = runAllChecks(wrapper, sampleChain(), socket, &engine);
  // Comparing exception pointers tests identity, so a wrapper that caught the failure and threw an
  // equal copy would fail here.
  for (auto& o : outcomes) EXPECT_EQ(o, failure);  // the very same exception object each time

  ASSERT_EQ(plain->calls.size(), 6u);
  // The plain delegate has just two checks, without a peer argument. The six calls 1, 2, 4, 5, 6,
  // 7 therefore fold to 1, 2, 1, 1, 2, 2: client forms go to slot 1 and server forms to slot 2.
  int expectedSlots[] = {1, 2, 1, 1, 2, 2};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(plain->calls[i].slot, expectedSlots[i]) << i;
}

TEST(TrustManagerWrappersTest, UnsafeManagerAcceptsAnythingAndIsOneInstance) {
  auto& unsafe = trust::UnsafeX509ExtendedTrustManager::getInstance();
  ASSERT_TRUE(unsafe);
  // Both calls must yield the same pointer, not merely an equivalent manager.
  EXPECT_EQ(unsafe, trust::UnsafeX509ExtendedTrustManager::getInstance());
  // Two chains, one of them empty, times three authentication types times six checks gives 36
  // calls, none of which may throw.
  for (const Chain& chain : {Chain{}, sampleChain()}) {
    for (const char* authType : {"", "RSA", "UNKNOWN"}) {
      for (auto& o : runAllChecks(*unsafe, chain, nullptr, nullptr, authType)) EXPECT_FALSE(o);
    }
  }
  EXPECT_TRUE(unsafe->getAcceptedIssuers().empty());
}

TEST(TrustManagerWrappersTest, DummyManagerRejectsEverything) {
  trust::DummyX509ExtendedTrustManager dummy;
  for (auto& o : runAllChecks(dummy, sampleChain(), nullptr, nullptr)) {
    // Stops at a null outcome, because the rethrow on the next line needs a real exception.
    ASSERT_TRUE(o);
    EXPECT_THROW(std::rethrow_exception(o), CertificateException);
  }
  EXPECT_TRUE(dummy.getAcceptedIssuers().empty());
}

TEST(HotSwappableTrustManagerTest, DelegateFailurePassesUnchangedAndTheLockIsReleased) {
  auto rejecting = FakeExtendedTrustManager::rejecting("expired");
  auto manager = std::make_shared<trust::HotSwappableX509ExtendedTrustManager>(rejecting);

  auto outcomes = runAllChecks(*manager, sampleChain(), nullptr, nullptr);
  // Each outcome must be the delegate's own exception object, so the locking layer may neither
  // wrap nor replace it.
  for (auto& o : outcomes) EXPECT_EQ(o, rejecting->failure());
  EXPECT_EQ(rejecting->calls().size(), 6u);

  // A read lock left held would make the write side wait for ever.
  auto swap = std::async(std::launch::async, [&] { manager->setTrustManager(FakeExtendedTrustManager::accepting()); });
  // The swap runs on another thread because a lock left behind by the six failed checks belongs to
  // this one. The time limit detects a blocked writer.
  ASSERT_EQ(swap.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Rethrows here anything that setTrustManager threw on the other thread.
  swap.get();
  EXPECT_NO_THROW(manager->checkServerTrusted(sampleChain(), "RSA"));
}

TEST(HotSwappableTrustManagerTest, ChecksRunTogetherAndTheReadSideReEnters) {
  auto delegate = FakeExtendedTrustManager::accepting(sampleChain());
  auto manager = std::make_shared<trust::HotSwappableX509ExtendedTrustManager>(delegate);

  // The first check waits inside the delegate until a second check, on another thread, has run:
  // this only finishes when both hold the read side at the same time.
  std::promise<void> secondDone;
  auto secondDoneFuture = secondDone.get_future().share();
  std::atomic<int> entered{0};
  std::thread second;
  // The hook runs inside the delegate, that is, while the manager is in the middle of a check.
  delegate->during = [&] {
    // Only the first caller sees 0 and starts the thread. The second check sees 1, skips the block
    // and returns, which lets its thread fulfil the promise and wake the first; entered ends at 2.
    if (entered.fetch_add(1) == 0) {
      second = std::thread([&] {
        manager->checkClientTrusted(sampleChain(), "RSA");
        secondDone.set_value();
      });
      // If readers excluded each other, the second check could not get in while this one waits,
      // and the time limit would run out.
      ASSERT_EQ(secondDoneFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
  };
  manager->checkServerTrusted(sampleChain(), "RSA");
  // The thread must be finished before entered is compared and before the hook is replaced below.
  second.join();
  EXPECT_EQ(entered.load(), 2);

  // Re-entry on one thread: a delegate that asks the same manager again.
  delegate->during = [&] { EXPECT_EQ(manager->getAcceptedIssuers().size(), 3u); };
  manager->checkServerTrusted(sampleChain(), "RSA");
  delegate->during = nullptr;
}

TEST(HotSwappableTrustManagerTest, SwappingChangesTheDecisionAndRefusesAbsent) {
  auto accepting = FakeExtendedTrustManager::accepting();
  auto rejecting = FakeExtendedTrustManager::rejecting("no");
  trust::HotSwappableX509ExtendedTrustManager manager(accepting);
  // The cast picks the socket overload; a bare nullptr would fit the engine overload just as well
  // and be ambiguous.
  EXPECT_NO_THROW(manager.checkServerTrusted(sampleChain(), "RSA", static_cast<Socket*>(nullptr)));

  manager.setTrustManager(rejecting);
  EXPECT_EQ(manager.getInnerTrustManager(), rejecting);
  EXPECT_THROW(manager.checkServerTrusted(sampleChain(), "RSA", static_cast<Socket*>(nullptr)), CertificateException);

  try {
    manager.setTrustManager(nullptr);
    FAIL() << "absent delegate accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), kMissingTrustManager);
  }
  // A refused swap must leave the previous delegate in place, so the manager is never without one.
  EXPECT_EQ(manager.getInnerTrustManager(), rejecting);
}

}  // namespace
