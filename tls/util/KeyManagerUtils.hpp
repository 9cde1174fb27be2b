#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "tls/keymanager/KeyManagerTypes.hpp"
#include "tls/model/KeyStoreHolder.hpp"

namespace nl::morvane::ssl::util {

// Turns key managers into one extended key manager and layers the library's managers around it.
class KeyManagerUtils final {
 public:
  using X509KeyManager = tls::platform::ssl::X509KeyManager;
  using X509ExtendedKeyManager = tls::platform::ssl::X509ExtendedKeyManager;
  using IdentityRoute = keymanager::IdentityRoute;

  class KeyManagerBuilder;

  KeyManagerUtils() = delete;

  // A new builder given the managers, then build; no identity route, all options off.
  template <class T>
  static std::shared_ptr<X509ExtendedKeyManager> combine(const std::vector<std::shared_ptr<T>>& keyManagers);

  // An absent manager: the invalid-argument error with the missing-value message.
  static std::shared_ptr<X509ExtendedKeyManager> createLoggingKeyManager(std::shared_ptr<X509KeyManager> keyManager);
  static std::shared_ptr<X509ExtendedKeyManager> createSwappableKeyManager(std::shared_ptr<X509KeyManager> keyManager);

  static KeyManagerBuilder keyManagerBuilder();

 private:
  // The manager itself when it is extended, else a wrapper around it.
  static std::shared_ptr<X509ExtendedKeyManager> wrapIfNeeded(std::shared_ptr<X509KeyManager> keyManager);
  // A composite's leaves, depth first in order; any other manager alone.
  static std::vector<std::shared_ptr<X509ExtendedKeyManager>> unwrapIfPossible(
      const std::shared_ptr<X509ExtendedKeyManager>& keyManager);
};

// Collects key managers and an identity route and builds the single key manager of a TLS context:
// one manager unchanged or a flat composite, then the logging and hot-swappable layers in this order
// (hot-swappable outermost). Used once by one caller.
class KeyManagerUtils::KeyManagerBuilder {
 public:
  // Appended in call order; duplicates stay. An absent manager: the invalid-argument error.
  KeyManagerBuilder& withKeyManager(std::shared_ptr<X509KeyManager> keyManager);
  template <class T>
  KeyManagerBuilder& withKeyManagers(const std::vector<std::shared_ptr<T>>& keyManagers) {
    static_assert(std::is_base_of_v<X509KeyManager, T>);
    for (const auto& keyManager : keyManagers) withKeyManager(keyManager);
    return *this;
  }
  // An empty list changes nothing. Key stores cannot be turned into key managers here (their key
  // entries are never decrypted): a non-empty list raises GenericKeyManagerException.
  KeyManagerBuilder& withIdentities(const std::vector<model::KeyStoreHolder>& identities);
  // Merged in; a later entry for an alias replaces the earlier one.
  KeyManagerBuilder& withIdentityRoute(const IdentityRoute& identityRoute);
  KeyManagerBuilder& withSwappableKeyManager(bool swappableKeyManagerEnabled);
  KeyManagerBuilder& withLoggingKeyManager(bool loggingKeyManagerEnabled);

  // GenericKeyManagerException "Input does not contain KeyManagers" when no manager was given. One
  // manager is the base as it is (a composite keeps its own route); two or more become one composite
  // of their leaves with this builder's route.
  std::shared_ptr<X509ExtendedKeyManager> build() const;

 private:
  std::vector<std::shared_ptr<X509ExtendedKeyManager>> keyManagers;
  IdentityRoute identityRoute;
  bool swappableKeyManagerEnabled = false;
  bool loggingKeyManagerEnabled = false;
};

template <class T>
std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager> KeyManagerUtils::combine(
    const std::vector<std::shared_ptr<T>>& keyManagers) {
  return keyManagerBuilder().withKeyManagers(keyManagers).build();
}

}  // namespace nl::morvane::ssl::util
