/*
 * Packs each of the four alias operations into one AliasChoice and hands it to the subclass's
 * choose hook. A subclass that wants another manager's answer calls askOf, which unpacks the value
 * into the matching operation there.
 */
#include "tls/keymanager/ForwardingX509ExtendedKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

using Side = ForwardingX509ExtendedKeyManager::Side;
using Peer = ForwardingX509ExtendedKeyManager::Peer;

std::optional<std::string> ForwardingX509ExtendedKeyManager::AliasChoice::askOf(
    X509ExtendedKeyManager& keyManager) const {
  // The cast selects the plain overload; without it the call would resolve to this same function
  // and recurse without end.
  if (peer == Peer::SOCKET) return askOf(static_cast<X509KeyManager&>(keyManager));
  // The server form takes one key type, so front() needs a non-empty list; the server operations
  // below build theirs with exactly one element.
  return side == Side::CLIENT ? keyManager.chooseEngineClientAlias(keyTypes, issuers, engine)
                              : keyManager.chooseEngineServerAlias(keyTypes.front(), issuers, engine);
}

std::optional<std::string> ForwardingX509ExtendedKeyManager::AliasChoice::askOf(X509KeyManager& keyManager) const {
  Socket* peerSocket = peer == Peer::SOCKET ? socket : nullptr;
  return side == Side::CLIENT ? keyManager.chooseClientAlias(keyTypes, issuers, peerSocket)
                              : keyManager.chooseServerAlias(keyTypes.front(), issuers, peerSocket);
}

std::optional<std::string> ForwardingX509ExtendedKeyManager::chooseClientAlias(
    const std::vector<std::string>& keyTypes, const std::vector<X500Principal>& issuers, Socket* socket) {
  return choose({Side::CLIENT, Peer::SOCKET, keyTypes, issuers, socket, nullptr});
}

std::optional<std::string> ForwardingX509ExtendedKeyManager::chooseServerAlias(
    const std::string& keyType, const std::vector<X500Principal>& issuers, Socket* socket) {
  // AliasChoice keeps only a reference to the list, so it needs a named local that outlives the
  // choose call. The key type "RSA" becomes {"RSA"}, which askOf unpacks again.
  const std::vector<std::string> keyTypes{keyType};
  return choose({Side::SERVER, Peer::SOCKET, keyTypes, issuers, socket, nullptr});
}

std::optional<std::string> ForwardingX509ExtendedKeyManager::chooseEngineClientAlias(
    const std::vector<std::string>& keyTypes, const std::vector<X500Principal>& issuers, SSLEngine* engine) {
  return choose({Side::CLIENT, Peer::ENGINE, keyTypes, issuers, nullptr, engine});
}

std::optional<std::string> ForwardingX509ExtendedKeyManager::chooseEngineServerAlias(
    const std::string& keyType, const std::vector<X500Principal>& issuers, SSLEngine* engine) {
  const std::vector<std::string> keyTypes{keyType};
  return choose({Side::SERVER, Peer::ENGINE, keyTypes, issuers, nullptr, engine});
}

}  // namespace nl::morvane::ssl::keymanager
