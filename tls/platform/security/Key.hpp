#pragma once
// Public and private keys (shared handles on the crypto library's key objects).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct evp_pkey_st;

namespace tls::platform::security {

class Key {
 public:
  virtual ~Key() = default;
  // "RSA", "EC", "RSASSA-PSS", "EdDSA", "DSA" or the crypto library's name.
  std::string getAlgorithm() const;
  evp_pkey_st* native() const noexcept { return key_.get(); }

 protected:
  explicit Key(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;
};

class PublicKey : public Key {
 public:
  // Takes a reference of its own on the key.
  static PublicKey fromNative(evp_pkey_st* key);
  // SubjectPublicKeyInfo DER.
  std::vector<std::uint8_t> getEncoded() const;
  bool operator==(const PublicKey& other) const;

 private:
  using Key::Key;
};

class PrivateKey : public Key {
 public:
  static std::shared_ptr<PrivateKey> fromNative(evp_pkey_st* key);
  // Unencrypted PKCS#8 PEM or DER ("PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY").
  static std::shared_ptr<PrivateKey> fromPem(const std::string& pem);
  // The key is never rendered in text; there is no getEncoded.

 private:
  using Key::Key;
};

}  // namespace tls::platform::security
