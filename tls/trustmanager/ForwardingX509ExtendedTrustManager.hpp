#pragma once

#include <string>

#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::trustmanager {

// Answers the six checks of the contract through one hook, so that a manager of this package says
// once what it does with a check instead of six times. getAcceptedIssuers stays the subclass's.
class ForwardingX509ExtendedTrustManager : public X509ExtendedTrustManager {
 public:
  // Whose chain is checked.
  enum class Side { CLIENT, SERVER };
  // Which overload was called: the plain one, the socket one or the engine one.
  enum class Peer { NONE, SOCKET, ENGINE };

  // One check as a value. It borrows the caller's arguments for the duration of the call; the socket
  // is set only for Peer::SOCKET and the engine only for Peer::ENGINE (either may still be null).
  struct TrustCheck {
    Side side;
    Peer peer;
    const Chain& chain;
    const std::string& authType;
    Socket* socket;
    SSLEngine* engine;

    // Puts the same check (same side, same overload, same arguments) to another trust manager.
    void applyTo(X509ExtendedTrustManager& trustManager) const;
    // Puts the plain check of the same side to a plain trust manager; the peer does not reach it.
    void applyTo(X509TrustManager& trustManager) const;
  };

  void checkClientTrusted(const Chain& chain, const std::string& authType) final;
  void checkServerTrusted(const Chain& chain, const std::string& authType) final;
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) final;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) final;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) final;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) final;

 protected:
  // Accepts by returning, rejects by throwing CertificateException.
  virtual void check(const TrustCheck& trustCheck) = 0;
};

}  // namespace nl::morvane::ssl::trustmanager
