#include "tls/keymanager/CompositeX509ExtendedKeyManager.hpp"

#include "tls/platform/ssl/SSLSocket.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::keymanager {

using tls::platform::ssl::SSLSocket;
using util::internal::HostUtils;
using util::internal::ValidationUtils;

namespace {

std::vector<std::shared_ptr<X509ExtendedKeyManager>> checked(
    std::vector<std::shared_ptr<X509ExtendedKeyManager>> keyManagers) {
  for (const auto& keyManager : keyManagers) {
    ValidationUtils::requireNotNull(keyManager.get(), ValidationUtils::missingValueMessage("KeyManager"));
  }
  return keyManagers;
}

bool isPresent(SSLEngine* engine) {
  return engine != nullptr;
}
bool isSslSocket(Socket* socket) {
  return dynamic_cast<SSLSocket*>(socket) != nullptr;
}

}  // namespace

CompositeX509ExtendedKeyManager::CompositeX509ExtendedKeyManager(
    std::vector<std::shared_ptr<X509ExtendedKeyManager>> managers, IdentityRoute route)
    : keyManagers(checked(std::move(managers))), identityRoute(std::move(route)) {}

std::optional<std::string> CompositeX509ExtendedKeyManager::choose(const AliasChoice& choice) {
  AliasQuestion question = [&](X509ExtendedKeyManager& keyManager) { return choice.askOf(keyManager); };
  const bool client = choice.side == Side::CLIENT;
  if (choice.peer == Peer::SOCKET) {
    if (client) {
      return RoutableX509KeyManager::chooseClientAlias(
          choice.socket, containsInetSocketAddress,
          [](Socket& socket) { return HostUtils::extractHostAndPort(socket); }, question);
    }
    return RoutableX509KeyManager::chooseServerAlias(
        choice.socket, isSslSocket,
        [](Socket& socket) { return static_cast<SSLSocket&>(socket).getHandshakeSession(); }, question);
  }
  if (client) {
    return RoutableX509KeyManager::chooseClientAlias(
        choice.engine, isPresent, [](SSLEngine& engine) { return HostUtils::extractHostAndPort(engine); }, question);
  }
  return RoutableX509KeyManager::chooseServerAlias(
      choice.engine, isPresent, [](SSLEngine& engine) { return engine.getHandshakeSession(); }, question);
}

std::vector<X509Certificate> CompositeX509ExtendedKeyManager::getCertificateChain(const std::string& alias) {
  return extractInnerField([&](X509ExtendedKeyManager& keyManager) { return keyManager.getCertificateChain(alias); },
                           [](const std::vector<X509Certificate>& chain) { return !chain.empty(); });
}

std::shared_ptr<const PrivateKey> CompositeX509ExtendedKeyManager::getPrivateKey(const std::string& alias) {
  return extractInnerField([&](X509ExtendedKeyManager& keyManager) { return keyManager.getPrivateKey(alias); },
                           [](const std::shared_ptr<const PrivateKey>& key) { return key != nullptr; });
}

const std::vector<std::shared_ptr<X509ExtendedKeyManager>>& CompositeX509ExtendedKeyManager::getInnerKeyManagers()
    const {
  return keyManagers;
}

const IdentityRoute& CompositeX509ExtendedKeyManager::getIdentityRoute() const {
  return identityRoute;
}

}  // namespace nl::morvane::ssl::keymanager
