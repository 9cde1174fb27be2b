#pragma once

#include <memory>
#include <utility>

#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/security/KeyStore.hpp"

namespace nl::morvane::ssl::model {

// Identity material: a key store and the password of its keys. The password is held in a buffer
// that is wiped when the holder goes, and never printed.
class KeyStoreHolder {
 public:
  KeyStoreHolder(std::shared_ptr<tls::platform::security::KeyStore> keyStore,
                 tls::platform::core::SecretChars keyPassword)
      : keyStore(std::move(keyStore)), keyPassword(std::move(keyPassword)) {}

  const std::shared_ptr<tls::platform::security::KeyStore>& getKeyStore() const { return keyStore; }
  const tls::platform::core::SecretChars& getKeyPassword() const { return keyPassword; }

 private:
  std::shared_ptr<tls::platform::security::KeyStore> keyStore;
  tls::platform::core::SecretChars keyPassword;
};

}  // namespace nl::morvane::ssl::model
