/*
 * Provides trust managers with scripted outcomes that remember their calls, a shared sample chain,
 * and a driver for the six check overloads. A test places a fake behind the manager under test,
 * runs the checks, then compares the outcomes with failure() and the recorded calls. A fake
 * rethrows one stored exception pointer, so tests can compare identity and not just type or
 * message. The extended fake guards its call list with a mutex, while the plain one has no
 * locking.
 */
#pragma once
// Stand-ins for trust managers, and certificates from the fixture generator.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/Pki.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/platform/ssl/TrustManager.hpp"
#include "tls/platform/x509/X509Certificate.hpp"
#include "tls/tests/support/Fakes.hpp"
#include "tls/tests/support/Support.hpp"

namespace tmtest {

using tls::platform::ssl::Chain;
using tls::platform::ssl::SSLEngine;
using tls::platform::net::Socket;
using tls::platform::x509::X509Certificate;

using tls::test::FakeEngine;
using tls::test::toPlatform;

// A few distinct certificates, made once per process.
inline const Chain& sampleChain() {
  // Initialization of a function-local static is thread-safe, and later callers share the same
  // object. Tests depend on the chain having three certificates, for example when they split
  // recorded certificates into blocks.
  static const Chain chain = [] {
    fixtures::Pki pki;
    return toPlatform(pki.chain(pki.leaf("localhost")));
  }();
  return chain;
}

// Which operation was called, by slot number of the contract (1..7).
struct Call {
  // Slot 3 is getAcceptedIssuers, which records nothing, so 3 does not appear in a recorded call.
  int slot;
  std::size_t chainSize;
  std::string authType;
  // Both handles are kept as plain pointers for comparison by address. The fakes neither own nor
  // dereference them, so a pointer may outlive its object here.
  Socket* socket;
  SSLEngine* engine;
};

// Behaviour: nullptr failure accepts, otherwise the failure is thrown (the same object every time).
class FakeExtendedTrustManager : public tls::platform::ssl::X509ExtendedTrustManager {
 public:
  explicit FakeExtendedTrustManager(std::exception_ptr failure = nullptr, Chain issuers = {})
      : failure_(std::move(failure)), issuers_(std::move(issuers)) {}

  static std::shared_ptr<FakeExtendedTrustManager> accepting(Chain issuers = {}) {
    return std::make_shared<FakeExtendedTrustManager>(nullptr, std::move(issuers));
  }
  static std::shared_ptr<FakeExtendedTrustManager> rejecting(const std::string& message) {
    // The exception is created once, so every refusal by this fake can be compared with the
    // pointer that failure() returns.
    return std::make_shared<FakeExtendedTrustManager>(
        std::make_exception_ptr(tls::platform::CertificateException(message)));
  }
  static std::shared_ptr<FakeExtendedTrustManager> throwing(std::exception_ptr failure) {
    return std::make_shared<FakeExtendedTrustManager>(std::move(failure));
  }

  void checkClientTrusted(const Chain& c, const std::string& a) override { record({1, c.size(), a, nullptr, nullptr}); }
  void checkServerTrusted(const Chain& c, const std::string& a) override { record({2, c.size(), a, nullptr, nullptr}); }
  std::vector<X509Certificate> getAcceptedIssuers() const override { return issuers_; }
  void checkClientTrusted(const Chain& c, const std::string& a, Socket* s) override { record({4, c.size(), a, s, nullptr}); }
  void checkClientTrusted(const Chain& c, const std::string& a, SSLEngine* e) override { record({5, c.size(), a, nullptr, e}); }
  void checkServerTrusted(const Chain& c, const std::string& a, Socket* s) override { record({6, c.size(), a, s, nullptr}); }
  void checkServerTrusted(const Chain& c, const std::string& a, SSLEngine* e) override { record({7, c.size(), a, nullptr, e}); }

  // Returns a copy made under the lock, so a test may inspect it while other threads are still
  // checking. A reference into the result, as in calls()[0], lasts only for that full expression
  // unless the copy is stored.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::exception_ptr failure() const { return failure_; }
  // Runs inside every check, before the outcome (for blocking and re-entry tests).
  std::function<void()> during;

 private:
  void record(Call call) {
    {
      // Recording comes first, so calls that end in a failure are counted too.
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    // The lock is already released here. The callback may therefore block, or call back into this
    // fake, without deadlocking on the non-recursive mutex. If the callback throws, its exception
    // leaves in place of failure_. The member itself is not guarded, so it should be set before
    // other threads start checking.
    if (during) during();
    if (failure_) std::rethrow_exception(failure_);
  }
  std::exception_ptr failure_;
  Chain issuers_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// A plain manager (slots 1 to 3 only).
class FakePlainTrustManager : public tls::platform::ssl::X509TrustManager {
 public:
  explicit FakePlainTrustManager(std::exception_ptr failure = nullptr, Chain issuers = {})
      : failure_(std::move(failure)), issuers_(std::move(issuers)) {}
  void checkClientTrusted(const Chain& c, const std::string& a) override { record({1, c.size(), a, nullptr, nullptr}); }
  void checkServerTrusted(const Chain& c, const std::string& a) override { record({2, c.size(), a, nullptr, nullptr}); }
  std::vector<X509Certificate> getAcceptedIssuers() const override { return issuers_; }
  // Read directly by tests and not protected by a lock, so checks on one instance must not run
  // concurrently.
  std::vector<Call> calls;

 private:
  void record(Call call) {
    calls.push_back(call);
    if (failure_) std::rethrow_exception(failure_);
  }
  std::exception_ptr failure_;
  Chain issuers_;
};

// Runs all six checks of a manager with the given chain; returns the failures (nullptr = accepted).
inline std::vector<std::exception_ptr> runAllChecks(tls::platform::ssl::X509ExtendedTrustManager& tm,
                                                    const Chain& chain, Socket* socket, SSLEngine* engine,
                                                    const std::string& authType = "RSA") {
  // The order is part of the contract, because tests index the results. It matches slots 1, 2, 4,
  // 5, 6 and 7. The parameters' static types choose the overload, so a null socket or engine still
  // reaches the intended one.
  std::vector<std::function<void()>> checks = {
      [&] { tm.checkClientTrusted(chain, authType); },
      [&] { tm.checkServerTrusted(chain, authType); },
      [&] { tm.checkClientTrusted(chain, authType, socket); },
      [&] { tm.checkClientTrusted(chain, authType, engine); },
      [&] { tm.checkServerTrusted(chain, authType, socket); },
      [&] { tm.checkServerTrusted(chain, authType, engine); },
  };
  std::vector<std::exception_ptr> outcomes;
  for (auto& check : checks) {
    // Each check has its own try block, so a refusal does not stop the later ones and the result
    // holds six entries, one per check.
    try {
      check();
      outcomes.push_back(nullptr);
    } catch (...) {
      outcomes.push_back(std::current_exception());
    }
  }
  return outcomes;
}

}  // namespace tmtest
