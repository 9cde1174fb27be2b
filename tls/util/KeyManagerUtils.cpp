#include "tls/util/KeyManagerUtils.hpp"

#include "tls/exception/GenericException.hpp"
#include "tls/keymanager/CompositeX509ExtendedKeyManager.hpp"
#include "tls/keymanager/HotSwappableX509ExtendedKeyManager.hpp"
#include "tls/keymanager/LoggingX509ExtendedKeyManager.hpp"
#include "tls/keymanager/X509KeyManagerWrapper.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::util {

using exception::GenericKeyManagerException;
using internal::ValidationUtils;
using keymanager::CompositeX509ExtendedKeyManager;

std::shared_ptr<KeyManagerUtils::X509ExtendedKeyManager> KeyManagerUtils::createLoggingKeyManager(
    std::shared_ptr<X509KeyManager> keyManager) {
  return std::make_shared<keymanager::LoggingX509ExtendedKeyManager>(wrapIfNeeded(std::move(keyManager)));
}

std::shared_ptr<KeyManagerUtils::X509ExtendedKeyManager> KeyManagerUtils::createSwappableKeyManager(
    std::shared_ptr<X509KeyManager> keyManager) {
  return std::make_shared<keymanager::HotSwappableX509ExtendedKeyManager>(wrapIfNeeded(std::move(keyManager)));
}

KeyManagerUtils::KeyManagerBuilder KeyManagerUtils::keyManagerBuilder() {
  return KeyManagerBuilder();
}

std::shared_ptr<KeyManagerUtils::X509ExtendedKeyManager> KeyManagerUtils::wrapIfNeeded(
    std::shared_ptr<X509KeyManager> keyManager) {
  if (auto extended = std::dynamic_pointer_cast<X509ExtendedKeyManager>(keyManager)) return extended;
  return std::make_shared<keymanager::X509KeyManagerWrapper>(std::move(keyManager));
}

std::vector<std::shared_ptr<KeyManagerUtils::X509ExtendedKeyManager>> KeyManagerUtils::unwrapIfPossible(
    const std::shared_ptr<X509ExtendedKeyManager>& keyManager) {
  auto composite = std::dynamic_pointer_cast<CompositeX509ExtendedKeyManager>(keyManager);
  if (!composite) return {keyManager};
  std::vector<std::shared_ptr<X509ExtendedKeyManager>> leaves;
  for (const auto& inner : composite->getInnerKeyManagers()) {
    std::vector<std::shared_ptr<X509ExtendedKeyManager>> innerLeaves = unwrapIfPossible(inner);
    leaves.insert(leaves.end(), innerLeaves.begin(), innerLeaves.end());
  }
  return leaves;
}

using Builder = KeyManagerUtils::KeyManagerBuilder;

Builder& Builder::withKeyManager(std::shared_ptr<X509KeyManager> keyManager) {
  keyManagers.push_back(wrapIfNeeded(std::move(keyManager)));
  return *this;
}

Builder& Builder::withIdentities(const std::vector<model::KeyStoreHolder>& identities) {
  if (!identities.empty()) throw GenericKeyManagerException("Identity material from key stores is not supported");
  return *this;
}

Builder& Builder::withIdentityRoute(const IdentityRoute& route) {
  for (const auto& [alias, addresses] : route) identityRoute[alias] = addresses;
  return *this;
}

Builder& Builder::withSwappableKeyManager(bool enabled) {
  swappableKeyManagerEnabled = enabled;
  return *this;
}

Builder& Builder::withLoggingKeyManager(bool enabled) {
  loggingKeyManagerEnabled = enabled;
  return *this;
}

std::shared_ptr<KeyManagerUtils::X509ExtendedKeyManager> Builder::build() const {
  ValidationUtils::requireNotEmpty(keyManagers,
                                   [] { return GenericKeyManagerException("Input does not contain KeyManagers"); });

  std::shared_ptr<X509ExtendedKeyManager> baseKeyManager;
  if (keyManagers.size() == 1) {
    baseKeyManager = keyManagers.front();
  } else {
    std::vector<std::shared_ptr<X509ExtendedKeyManager>> leaves;
    for (const auto& keyManager : keyManagers) {
      std::vector<std::shared_ptr<X509ExtendedKeyManager>> unwrapped = unwrapIfPossible(keyManager);
      leaves.insert(leaves.end(), unwrapped.begin(), unwrapped.end());
    }
    baseKeyManager = std::make_shared<CompositeX509ExtendedKeyManager>(std::move(leaves), identityRoute);
  }

  if (loggingKeyManagerEnabled) baseKeyManager = createLoggingKeyManager(baseKeyManager);
  if (swappableKeyManagerEnabled) baseKeyManager = createSwappableKeyManager(baseKeyManager);
  return baseKeyManager;
}

}  // namespace nl::morvane::ssl::util
