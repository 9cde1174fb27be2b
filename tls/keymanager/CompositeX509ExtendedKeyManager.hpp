#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/keymanager/ForwardingX509ExtendedKeyManager.hpp"
#include "tls/keymanager/RoutableX509KeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

// Presents several key managers as one: every question goes to the inner managers in their order
// and the first acceptable answer wins (an empty chain is no answer). With an identity route that
// applies to the connection, only the route's alias is acceptable.
class CompositeX509ExtendedKeyManager final : public ForwardingX509ExtendedKeyManager, public RoutableX509KeyManager {
 public:
  // An absent element is refused with the missing-value message; an empty list gives a manager that
  // answers every question with absent.
  CompositeX509ExtendedKeyManager(std::vector<std::shared_ptr<X509ExtendedKeyManager>> keyManagers,
                                  IdentityRoute identityRoute);

  // The contract's choices; the routing forms of the base are reached through RoutableX509KeyManager.
  using ForwardingX509ExtendedKeyManager::chooseClientAlias;
  using ForwardingX509ExtendedKeyManager::chooseServerAlias;

  std::vector<X509Certificate> getCertificateChain(const std::string& alias) override;
  std::shared_ptr<const PrivateKey> getPrivateKey(const std::string& alias) override;

  const std::vector<std::shared_ptr<X509ExtendedKeyManager>>& getInnerKeyManagers() const override;
  const IdentityRoute& getIdentityRoute() const override;

 protected:
  std::optional<std::string> choose(const AliasChoice& choice) override;

 private:
  const std::vector<std::shared_ptr<X509ExtendedKeyManager>> keyManagers;
  const IdentityRoute identityRoute;
};

}  // namespace nl::morvane::ssl::keymanager
