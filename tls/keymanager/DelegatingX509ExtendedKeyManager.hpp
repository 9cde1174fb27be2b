#pragma once

#include "tls/keymanager/DelegatingKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

// Forwards all six operations, with every argument unchanged, to an extended delegate. A base for
// the layers that add one behaviour; never made on its own.
class DelegatingX509ExtendedKeyManager : public DelegatingKeyManager<X509ExtendedKeyManager> {
 protected:
  explicit DelegatingX509ExtendedKeyManager(std::shared_ptr<X509ExtendedKeyManager> keyManager);
};

}  // namespace nl::morvane::ssl::keymanager
