#include "tls/util/KeyStoreUtils.hpp"

#include <cerrno>
#include <fstream>
#include <ios>
#include <new>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/Logger.hpp"
#include "tls/platform/text/Text.hpp"
#include "tls/util/CertificateUtils.hpp"
#include "tls/util/internal/IOUtils.hpp"
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::util {

namespace fs = std::filesystem;
namespace platform = tls::platform;
using exception::GenericKeyStoreException;
using internal::ValidationUtils;

namespace {

platform::log::Logger& logger() {
  static platform::log::Logger& instance = platform::log::LoggerFactory::getLogger("nl.morvane.ssl.util.KeyStoreUtils");
  return instance;
}

constexpr int kMaxAmount = 2147483647;

// The platform's key-store, I/O, algorithm and certificate failures of the step become
// GenericKeyStoreException; anything else passes unchanged.
template <class Step>
auto wrapPlatformFailures(Step&& step) {
  try {
    return step();
  } catch (const platform::KeyStoreException&) {
    throw GenericKeyStoreException(std::current_exception());
  } catch (const platform::IOException&) {
    throw GenericKeyStoreException(std::current_exception());
  } catch (const std::ios_base::failure&) {  // a stream that reports read errors by exception
    throw GenericKeyStoreException(std::current_exception());
  } catch (const platform::NoSuchAlgorithmException&) {
    throw GenericKeyStoreException(std::current_exception());
  } catch (const platform::CertificateException&) {
    throw GenericKeyStoreException(std::current_exception());
  }
}

}  // namespace

std::shared_ptr<KeyStoreUtils::KeyStore> KeyStoreUtils::createKeyStore(const std::string& keyStoreType,
                                                                       const SecretChars& keyStorePassword) {
  return wrapPlatformFailures([&] {
    auto keyStore = KeyStore::getInstance(keyStoreType);
    keyStore->load(nullptr, keyStorePassword);
    return keyStore;
  });
}

std::shared_ptr<KeyStoreUtils::KeyStore> KeyStoreUtils::loadKeyStore(const fs::path& keystorePath,
                                                                     const SecretChars& keystorePassword,
                                                                     const std::string& keystoreType) {
  try {
    std::ifstream in(keystorePath, std::ios::binary);
    if (!in.is_open()) {
      throw platform::IOException("Unable to open the keystore " + keystorePath.string() + ": " +
                                  std::error_code(errno, std::generic_category()).message());
    }
    return loadKeyStore(&in, keystorePassword, keystoreType);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    throw GenericKeyStoreException(std::current_exception());
  }
}

std::shared_ptr<KeyStoreUtils::KeyStore> KeyStoreUtils::loadKeyStore(std::istream* keystoreInputStream,
                                                                     const SecretChars& keystorePassword,
                                                                     const std::string& keystoreType) {
  return wrapPlatformFailures([&] {
    auto keyStore = KeyStore::getInstance(keystoreType);
    ValidationUtils::requireNotNull(keystoreInputStream,
                                    "Failed to load the keystore from the provided InputStream because it is null");
    keyStore->load(keystoreInputStream, keystorePassword);
    return keyStore;
  });
}

std::vector<std::string> KeyStoreUtils::getAliases(const KeyStore& keyStore) {
  try {
    return keyStore.aliases();
  } catch (const platform::KeyStoreException&) {
    throw GenericKeyStoreException(std::current_exception());
  }
}

KeyStoreUtils::AliasToCertificate KeyStoreUtils::getAliasToCertificate(const KeyStore& keyStore) {
  try {
    AliasToCertificate aliasToCertificate;
    for (const auto& alias : getAliases(keyStore)) {
      if (!keyStore.isCertificateEntry(alias)) continue;
      if (auto certificate = keyStore.getCertificate(alias)) aliasToCertificate.emplace_back(alias, *certificate);
    }
    return aliasToCertificate;
  } catch (const platform::KeyStoreException&) {
    throw GenericKeyStoreException(std::current_exception());
  }
}

std::vector<KeyStoreUtils::X509Certificate> KeyStoreUtils::getCertificates(const KeyStore& keyStore) {
  std::vector<X509Certificate> certificates;
  for (auto& [alias, certificate] : getAliasToCertificate(keyStore)) certificates.push_back(std::move(certificate));
  return certificates;
}

int KeyStoreUtils::amountOfSpecifiedMaterial(const KeyStore& keyStore, const KeyStoreBiPredicate& predicate,
                                             int upperBoundary) {
  try {
    int amount = 0;
    for (const auto& alias : getAliases(keyStore)) {
      if (amount < upperBoundary && predicate(keyStore, alias)) ++amount;
    }
    return amount;
  } catch (const platform::KeyStoreException&) {
    throw GenericKeyStoreException(std::current_exception());
  }
}

int KeyStoreUtils::countAmountOfTrustMaterial(const KeyStore& keyStore) {
  return amountOfSpecifiedMaterial(
      keyStore, [](const KeyStore& store, const std::string& alias) { return store.isCertificateEntry(alias); },
      kMaxAmount);
}

void KeyStoreUtils::add(KeyStore& keyStore, const std::vector<X509Certificate>& certificates) {
  std::unordered_set<X509Certificate> known;
  for (auto& certificate : getCertificates(keyStore)) known.insert(std::move(certificate));
  std::vector<X509Certificate> fresh;
  for (const auto& certificate : certificates) {
    if (known.insert(certificate).second) fresh.push_back(certificate);
  }

  // Aliases compare without regard to case in both store types: a new alias must differ, in that
  // sense, from every alias of the store and from every alias chosen before it.
  std::unordered_set<std::string> chosen;
  auto taken = [&](const std::string& alias) {
    return keyStore.containsAlias(alias) || chosen.count(platform::text::toLowerUS(alias)) > 0;
  };
  CertificateUtils::AliasMap aliasToCertificate;
  for (const auto& certificate : fresh) {
    std::string alias = CertificateUtils::generateUniqueAlias(certificate, taken);
    chosen.insert(platform::text::toLowerUS(alias));
    aliasToCertificate.emplace_back(std::move(alias), certificate);
  }

  for (const auto& [alias, certificate] : aliasToCertificate) {
    try {
      keyStore.setCertificateEntry(alias, certificate);
    } catch (const platform::KeyStoreException&) {
      logger().debugWithFailure(
          fmt::format("Failed to add a certificate tagged with the alias [{}] to the keystore", alias),
          std::current_exception());
      return;
    }
  }
}

void KeyStoreUtils::add(const fs::path& keyStorePath, const SecretChars& keyStorePassword,
                        const std::string& keyStoreType, const std::vector<X509Certificate>& certificates) {
  std::error_code error;
  // A path whose state cannot be told is loaded too, so that the failure reaches the caller instead
  // of a new store replacing the file.
  bool present = fs::exists(keyStorePath, error) || error;
  auto keyStore = present ? loadKeyStore(keyStorePath, keyStorePassword, keyStoreType)
                          : createKeyStore(keyStoreType, keyStorePassword);
  int before = countAmountOfTrustMaterial(*keyStore);
  add(*keyStore, certificates);
  int after = countAmountOfTrustMaterial(*keyStore);
  if (after > before) write(keyStorePath, *keyStore, keyStorePassword);
}

void KeyStoreUtils::write(const fs::path& keyStorePath, const KeyStore& keyStore, const SecretChars& keyStorePassword) {
  internal::IOUtils::write(keyStorePath, [&](std::ostream& out) { keyStore.store(out, keyStorePassword); });
}

}  // namespace nl::morvane::ssl::util
