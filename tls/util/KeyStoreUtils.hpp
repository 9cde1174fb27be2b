#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/security/KeyStore.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::ssl::util {

// Key stores of the platform ("JKS", "PKCS12"): created, loaded, listed, counted, extended with
// trusted certificates and written. Passwords are only handed to the store, never kept or logged.
class KeyStoreUtils final {
 public:
  using KeyStore = tls::platform::security::KeyStore;
  using X509Certificate = tls::platform::x509::X509Certificate;
  using SecretChars = tls::platform::core::SecretChars;
  // Alias to certificate, in the store's order.
  using AliasToCertificate = std::vector<std::pair<std::string, X509Certificate>>;
  // A test over a store and one of its aliases; may fail with the platform's KeyStoreException.
  using KeyStoreBiPredicate = std::function<bool(const KeyStore&, const std::string&)>;

  KeyStoreUtils() = delete;

  // An empty store of the type. GenericKeyStoreException made from the platform's failure (a type
  // the platform does not offer).
  static std::shared_ptr<KeyStore> createKeyStore(const std::string& keyStoreType, const SecretChars& keyStorePassword);
  // Any failure (a missing file, a wrong password, a damaged or foreign file, an unknown type)
  // becomes GenericKeyStoreException made from the failure, which for a load failure is the stream
  // form's GenericKeyStoreException.
  static std::shared_ptr<KeyStore> loadKeyStore(const std::filesystem::path& keystorePath,
                                                const SecretChars& keystorePassword, const std::string& keystoreType);
  // A null stream: IllegalArgumentException "Failed to load the keystore from the provided
  // InputStream because it is null". A platform failure: GenericKeyStoreException made from it.
  static std::shared_ptr<KeyStore> loadKeyStore(std::istream* keystoreInputStream, const SecretChars& keystorePassword,
                                                const std::string& keystoreType);

  // The following raise GenericKeyStoreException made from the platform's failure (a store that
  // was never loaded).
  static std::vector<std::string> getAliases(const KeyStore& keyStore);
  // Trusted-certificate entries only; key entries are left out.
  static AliasToCertificate getAliasToCertificate(const KeyStore& keyStore);
  static std::vector<X509Certificate> getCertificates(const KeyStore& keyStore);
  // The aliases for which the predicate holds, counted up to the bound; once the count has
  // reached the bound the predicate is no longer asked.
  static int amountOfSpecifiedMaterial(const KeyStore& keyStore, const KeyStoreBiPredicate& predicate,
                                       int upperBoundary);
  // The number of trusted-certificate entries.
  static int countAmountOfTrustMaterial(const KeyStore& keyStore);

  // Adds each certificate the store does not hold yet (equal DER) once, as a trusted entry under a
  // generated alias that no entry of the store has, so nothing present is replaced. The first entry
  // that cannot be set is logged and ends the adding; no such failure leaves this call.
  static void add(KeyStore& keyStore, const std::vector<X509Certificate>& certificates);
  // Loads the store file when one exists (links followed), else starts an empty store of the type;
  // adds the certificates and writes the file only when the store gained trusted entries. A file
  // that cannot be loaded is never written (GenericKeyStoreException); an unchanged store leaves
  // the file untouched and a missing one uncreated. GenericIOException when writing fails.
  static void add(const std::filesystem::path& keyStorePath, const SecretChars& keyStorePassword,
                  const std::string& keyStoreType, const std::vector<X509Certificate>& certificates);
  // Replaces the file whole (missing parent directories created; a replaced file keeps its mode, a
  // new one gets 0666 less the umask). Every failure, the store's own included, becomes
  // GenericIOException; the file is then left as it was.
  static void write(const std::filesystem::path& keyStorePath, const KeyStore& keyStore,
                    const SecretChars& keyStorePassword);
};

}  // namespace nl::morvane::ssl::util
