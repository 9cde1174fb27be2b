#pragma once
// The file format behind a KeyStore: one stateless codec per store type. Platform sources only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/security/KeyStore.hpp"

namespace tls::platform::security::detail {

struct KeyStoreContents {
  std::vector<KeyStore::Entry> entries;  // in file order
  // Parts of the file that belong to no entry and that we do not interpret; written back as read.
  std::vector<std::vector<std::uint8_t>> kept;
};

class KeyStoreCodec {
 public:
  using Bytes = std::vector<std::uint8_t>;

  virtual ~KeyStoreCodec() = default;

  // The codec of a type given in upper case ("JKS", "PKCS12"); null for a type we do not offer.
  // The codecs live as long as the program.
  static const KeyStoreCodec* forType(std::string_view upperType);

  virtual std::string type() const = 0;
  // IOException for a bad format, a failed integrity check or a wrong password; CertificateException
  // for a certificate that does not decode.
  virtual KeyStoreContents load(const Bytes& data, const core::SecretChars& password) const = 0;
  // KeyStoreException when the contents cannot be put into the format.
  virtual Bytes store(const std::vector<KeyStore::Entry>& entries, const std::vector<Bytes>& kept,
                      const core::SecretChars& password) const = 0;
  // The spelling under which the format keeps an alias given by a caller.
  virtual std::string storedAlias(const std::string& alias) const { return alias; }
};

}  // namespace tls::platform::security::detail
