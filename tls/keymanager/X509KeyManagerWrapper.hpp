#pragma once

#include "tls/keymanager/DelegatingKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

// Lets a plain key manager stand where an extended one is needed: the engine choices ask the plain
// socket choices of the same side without a socket, so they answer as the socket forms do.
class X509KeyManagerWrapper final : public DelegatingKeyManager<X509KeyManager> {
 public:
  explicit X509KeyManagerWrapper(std::shared_ptr<X509KeyManager> keyManager);
};

}  // namespace nl::morvane::ssl::keymanager
