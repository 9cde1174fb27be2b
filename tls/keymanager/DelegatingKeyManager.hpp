#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tls/keymanager/ForwardingX509ExtendedKeyManager.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::keymanager {

// Forwards every operation to one delegate, which is a plain or an extended key manager as the
// subclass fixes it. An extended delegate gets each choice in the same operation; a plain one gets
// the socket choice of the same side, without the engine.
template <class T>
class DelegatingKeyManager : public ForwardingX509ExtendedKeyManager {
 public:
  std::vector<X509Certificate> getCertificateChain(const std::string& alias) override {
    return keyManager->getCertificateChain(alias);
  }
  std::shared_ptr<const PrivateKey> getPrivateKey(const std::string& alias) override {
    return keyManager->getPrivateKey(alias);
  }

  virtual std::shared_ptr<T> getInnerKeyManager() const { return keyManager; }

 protected:
  // An absent delegate: the invalid-argument error with the missing-value message.
  explicit DelegatingKeyManager(std::shared_ptr<T> delegate)
      : keyManager(util::internal::ValidationUtils::requireNotNull(
            std::move(delegate), util::internal::ValidationUtils::missingValueMessage("KeyManager"))) {}

  std::optional<std::string> choose(const AliasChoice& choice) override { return choice.askOf(*keyManager); }

  const std::shared_ptr<T> keyManager;
};

extern template class DelegatingKeyManager<X509KeyManager>;
extern template class DelegatingKeyManager<X509ExtendedKeyManager>;

}  // namespace nl::morvane::ssl::keymanager
