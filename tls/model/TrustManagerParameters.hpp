#pragma once

#include <string>
#include <vector>

#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::model {

// The arguments of one trust check, handed to the test of an enhanceable trust manager. The socket
// is present only for the socket variants, the engine only for the engine variants; both are
// borrowed for the duration of the check.
class TrustManagerParameters {
 public:
  TrustManagerParameters(const trustmanager::Chain& chain, std::string authType,
                         trustmanager::Socket* socket, trustmanager::SSLEngine* sslEngine)
      : chain(chain), authType(std::move(authType)), socket(socket), sslEngine(sslEngine) {}

  const trustmanager::Chain& getChain() const { return chain; }
  const std::string& getAuthType() const { return authType; }
  // nullptr when the check had none.
  trustmanager::Socket* getSocket() const { return socket; }
  trustmanager::SSLEngine* getSslEngine() const { return sslEngine; }

 private:
  trustmanager::Chain chain;
  std::string authType;
  trustmanager::Socket* socket;
  trustmanager::SSLEngine* sslEngine;
};

}  // namespace nl::morvane::ssl::model
