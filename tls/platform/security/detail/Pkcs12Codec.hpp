#pragma once
// The "PKCS12" format over OpenSSL. Trusted entries are certificate bags with the platform's
// trusted-usage attribute; key entries and every bag we do not interpret stay opaque, so that a
// rewrite keeps them as they were.
#include "tls/platform/security/detail/KeyStoreCodec.hpp"

namespace tls::platform::security::detail {

class Pkcs12Codec final : public KeyStoreCodec {
 public:
  std::string type() const override { return "PKCS12"; }
  // The MAC is checked when the file has one. Old files encrypted with RC2-40 are read through the
  // legacy provider in a private library context, never the default one.
  KeyStoreContents load(const Bytes& data, const core::SecretChars& password) const override;
  // Certificates in one AES-256 safe, kept key bags in a data safe, a SHA-256 MAC.
  Bytes store(const std::vector<KeyStore::Entry>& entries, const std::vector<Bytes>& kept,
              const core::SecretChars& password) const override;
};

}  // namespace tls::platform::security::detail
