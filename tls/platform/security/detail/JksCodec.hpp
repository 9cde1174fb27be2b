#pragma once
// The "JKS" format, read and written by us: big-endian records and a keyed SHA-1 digest over the
// whole file. Key entries are kept as the file holds them (protected key, chain, date).
#include "tls/platform/security/detail/KeyStoreCodec.hpp"

namespace tls::platform::security::detail {

class JksCodec final : public KeyStoreCodec {
 public:
  std::string type() const override { return "JKS"; }
  // The digest is checked before any entry is interpreted.
  KeyStoreContents load(const Bytes& data, const core::SecretChars& password) const override;
  // Writes the entries only; a JKS file holds nothing beside them.
  Bytes store(const std::vector<KeyStore::Entry>& entries, const std::vector<Bytes>& kept,
              const core::SecretChars& password) const override;
  // JKS keeps aliases in lower case, as its readers expect.
  std::string storedAlias(const std::string& alias) const override;
};

}  // namespace tls::platform::security::detail
