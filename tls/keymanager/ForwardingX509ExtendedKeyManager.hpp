#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tls/keymanager/KeyManagerTypes.hpp"

namespace nl::morvane::ssl::keymanager {

// Answers the four alias choices of the contract through one hook, so that a manager of this
// package says once what it does with a choice. The certificate chain and the private key stay the
// subclass's.
class ForwardingX509ExtendedKeyManager : public X509ExtendedKeyManager {
 public:
  // Whose alias is chosen.
  enum class Side { CLIENT, SERVER };
  // Which operation was called: the socket one or the engine one.
  enum class Peer { SOCKET, ENGINE };

  // One choice as a value. It borrows the caller's arguments for the duration of the call; the
  // socket is set only for Peer::SOCKET and the engine only for Peer::ENGINE (either may be null).
  struct AliasChoice {
    Side side;
    Peer peer;
    // The client's key types, or the server's one key type as a one-element list.
    const std::vector<std::string>& keyTypes;
    const std::vector<X500Principal>& issuers;
    Socket* socket;
    SSLEngine* engine;

    // Puts the same question (same operation, same arguments) to another key manager.
    std::optional<std::string> askOf(X509ExtendedKeyManager& keyManager) const;
    // Puts the socket question of the same side to a plain key manager; an engine choice asks it
    // without a socket, so the engine never reaches it.
    std::optional<std::string> askOf(X509KeyManager& keyManager) const;
  };

  std::optional<std::string> chooseClientAlias(const std::vector<std::string>& keyTypes,
                                               const std::vector<X500Principal>& issuers, Socket* socket) final;
  std::optional<std::string> chooseServerAlias(const std::string& keyType, const std::vector<X500Principal>& issuers,
                                               Socket* socket) final;
  std::optional<std::string> chooseEngineClientAlias(const std::vector<std::string>& keyTypes,
                                                     const std::vector<X500Principal>& issuers,
                                                     SSLEngine* engine) final;
  std::optional<std::string> chooseEngineServerAlias(const std::string& keyType,
                                                     const std::vector<X500Principal>& issuers,
                                                     SSLEngine* engine) final;

 protected:
  // The chosen alias, or absent.
  virtual std::optional<std::string> choose(const AliasChoice& choice) = 0;
};

}  // namespace nl::morvane::ssl::keymanager
