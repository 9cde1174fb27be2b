#pragma once
// Key stores of the types "JKS" (the public format, read and written by us) and "PKCS12".
// Trusted-certificate entries are fully supported; key entries are kept opaque (never decrypted)
// so that a store can be rewritten without losing them.
#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::security {

namespace detail {
class KeyStoreCodec;
}

class KeyStore {
 public:
  // Milliseconds since the epoch, as the files keep them: every 64-bit value is a date.
  using Date = std::chrono::sys_time<std::chrono::milliseconds>;

  struct Entry {
    enum class Kind { TrustedCertificate, PrivateKey };
    std::string alias;
    Kind kind = Kind::TrustedCertificate;
    Date date;
    std::vector<x509::X509Certificate> chain;           // one element for trusted entries
    std::vector<std::uint8_t> protectedKey;             // opaque key material of a key entry
    std::vector<std::vector<std::uint8_t>> opaqueBags;  // PKCS#12 bags of a key entry, kept as read
  };

  // "JKS" or "PKCS12" (ASCII case-insensitive); any other type: KeyStoreException("<type> not found").
  static std::shared_ptr<KeyStore> getInstance(std::string_view type);
  static std::string getDefaultType() { return "PKCS12"; }

  const std::string& getType() const noexcept { return type_; }

  // A null stream gives an empty store. IOException for a bad format, a failed integrity check or
  // a wrong password ("Keystore was tampered with, or password was incorrect"); CertificateException
  // for a certificate that does not decode.
  void load(std::istream* in, const core::SecretChars& password);
  // KeyStoreException when not loaded; IOException when the stream fails.
  void store(std::ostream& out, const core::SecretChars& password) const;

  // All of these raise KeyStoreException("Uninitialized keystore") before load.
  std::vector<std::string> aliases() const;  // in load order, then order of addition
  bool containsAlias(const std::string& alias) const;
  bool isCertificateEntry(const std::string& alias) const;
  bool isKeyEntry(const std::string& alias) const;
  std::size_t size() const;
  // The certificate of a trusted entry, or the first of a key entry's chain.
  std::optional<x509::X509Certificate> getCertificate(const std::string& alias) const;
  std::vector<x509::X509Certificate> getCertificateChain(const std::string& alias) const;
  // The alias of the first entry whose certificate equals the given one.
  std::optional<std::string> getCertificateAlias(const x509::X509Certificate& cert) const;
  std::optional<Date> getCreationDate(const std::string& alias) const;
  // Adds or replaces a trusted entry; KeyStoreException("Cannot overwrite own certificate") when
  // the alias holds a key entry.
  void setCertificateEntry(const std::string& alias, const x509::X509Certificate& cert);
  void deleteEntry(const std::string& alias);

  const std::vector<Entry>& entries() const;

 private:
  explicit KeyStore(const detail::KeyStoreCodec& codec);
  void requireLoaded() const;
  std::vector<Entry>::const_iterator find(const std::string& alias) const;

  const detail::KeyStoreCodec* codec_;
  std::string type_;
  bool loaded_ = false;
  std::vector<Entry> entries_;
  std::vector<std::vector<std::uint8_t>> kept_;  // parts of the file outside every entry, written back as read
};

}  // namespace tls::platform::security
