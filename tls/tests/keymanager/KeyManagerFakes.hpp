#pragma once
// Stand-ins for key managers, and identities from the fixture generator.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/Pki.hpp"
#include "tls/platform/security/Key.hpp"
#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/tests/support/Fakes.hpp"
#include "tls/tests/support/Support.hpp"

namespace kmtest {

using tls::platform::net::Socket;
using tls::platform::security::PrivateKey;
using tls::platform::ssl::SSLEngine;
using tls::platform::x509::X500Principal;
using tls::platform::x509::X509Certificate;
using Chain = std::vector<X509Certificate>;
using KeyTypes = std::vector<std::string>;
using Issuers = std::vector<X500Principal>;

// One identity: a chain and the key of its first certificate.
struct Identity {
  Chain chain;
  std::shared_ptr<const PrivateKey> key;

  static Identity of(const fixtures::Cert& leaf, const fixtures::Cert* issuer = nullptr) {
    Identity identity{{tls::test::toPlatform(leaf)}, PrivateKey::fromPem(leaf.key().pem())};
    if (issuer) identity.chain.push_back(tls::test::toPlatform(*issuer));
    return identity;
  }
};

// Which operation was called, by slot number of the contract (1..6), with its arguments.
struct Call {
  int slot;
  KeyTypes keyTypes;  // the server's one key type as a one-element list
  std::size_t issuerCount;
  std::string alias;  // slots 3 and 4
  Socket* socket;
  SSLEngine* engine;
};

// Knows a set of identities by alias; each choice answers with a fixed alias (or none) per side.
class FakeKeyManager : public tls::platform::ssl::X509ExtendedKeyManager {
 public:
  FakeKeyManager(std::optional<std::string> clientAlias = std::nullopt,
                 std::optional<std::string> serverAlias = std::nullopt)
      : clientAlias_(std::move(clientAlias)), serverAlias_(std::move(serverAlias)) {}

  FakeKeyManager& with(const std::string& alias, Identity identity) {
    identities_[alias] = std::move(identity);
    return *this;
  }

  std::optional<std::string> chooseClientAlias(const KeyTypes& k, const Issuers& i, Socket* s) override {
    record({1, k, i.size(), "", s, nullptr});
    return clientAlias_;
  }
  std::optional<std::string> chooseServerAlias(const std::string& k, const Issuers& i, Socket* s) override {
    record({2, {k}, i.size(), "", s, nullptr});
    return serverAlias_;
  }
  Chain getCertificateChain(const std::string& alias) override {
    record({3, {}, 0, alias, nullptr, nullptr});
    auto it = identities_.find(alias);
    return it == identities_.end() ? Chain{} : it->second.chain;
  }
  std::shared_ptr<const PrivateKey> getPrivateKey(const std::string& alias) override {
    record({4, {}, 0, alias, nullptr, nullptr});
    auto it = identities_.find(alias);
    return it == identities_.end() ? nullptr : it->second.key;
  }
  std::optional<std::string> chooseEngineClientAlias(const KeyTypes& k, const Issuers& i, SSLEngine* e) override {
    record({5, k, i.size(), "", nullptr, e});
    return clientAlias_;
  }
  std::optional<std::string> chooseEngineServerAlias(const std::string& k, const Issuers& i, SSLEngine* e) override {
    record({6, {k}, i.size(), "", nullptr, e});
    return serverAlias_;
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Thrown by every operation when set.
  std::exception_ptr failure;
  // Runs inside every operation, before the answer (for blocking and re-entry tests).
  std::function<void()> during;

 private:
  void record(Call call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    if (during) during();
    if (failure) std::rethrow_exception(failure);
  }

  std::optional<std::string> clientAlias_;
  std::optional<std::string> serverAlias_;
  std::map<std::string, Identity> identities_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// A plain manager (slots 1 to 4 only).
class FakePlainKeyManager : public tls::platform::ssl::X509KeyManager {
 public:
  FakePlainKeyManager(std::optional<std::string> clientAlias, std::optional<std::string> serverAlias)
      : clientAlias_(std::move(clientAlias)), serverAlias_(std::move(serverAlias)) {}
  std::optional<std::string> chooseClientAlias(const KeyTypes& k, const Issuers& i, Socket* s) override {
    calls.push_back({1, k, i.size(), "", s, nullptr});
    return clientAlias_;
  }
  std::optional<std::string> chooseServerAlias(const std::string& k, const Issuers& i, Socket* s) override {
    calls.push_back({2, {k}, i.size(), "", s, nullptr});
    return serverAlias_;
  }
  Chain getCertificateChain(const std::string& alias) override {
    calls.push_back({3, {}, 0, alias, nullptr, nullptr});
    return {};
  }
  std::shared_ptr<const PrivateKey> getPrivateKey(const std::string& alias) override {
    calls.push_back({4, {}, 0, alias, nullptr, nullptr});
    return nullptr;
  }
  std::vector<Call> calls;

 private:
  std::optional<std::string> clientAlias_;
  std::optional<std::string> serverAlias_;
};

}  // namespace kmtest
