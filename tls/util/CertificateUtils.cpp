#include "tls/util/CertificateUtils.hpp"

#include <fstream>
#include <ios>
#include <string_view>
#include <unordered_set>

#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/Logger.hpp"
#include "tls/platform/security/KeyStoreAlias.hpp"
#include "tls/platform/text/Text.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/util/TrustManagerUtils.hpp"

namespace nl::morvane::ssl::util {

namespace platform = tls::platform;
using platform::x509::X500Principal;

namespace {

platform::log::Logger& logger() {
  static platform::log::Logger& instance = platform::log::LoggerFactory::getLogger("nl.morvane.ssl.util.CertificateUtils");
  return instance;
}

constexpr std::size_t kPemLineLength = 64;
constexpr std::string_view kNoCertificateMessage =
    "There is no valid certificate present to parse. Please make sure to supply a valid der formatted certificate";

}  // namespace

std::string CertificateUtils::convertToPem(const X509Certificate& certificate) {
  std::string encoded;
  try {
    encoded = platform::core::base64Encode(certificate.getEncoded());
  } catch (const platform::CertificateEncodingException&) {
    // std::current_exception yields the platform failure only while this handler runs, so it is
    // taken here.
    throw exception::GenericCertificateException(std::current_exception());
  }

  // The RFC 2253 form already shows control characters as \XX, so each header stays one line.
  std::string pem = "subject=" + certificate.getSubjectX500Principal().getName(X500Principal::Format::RFC2253) + "\n";
  pem += "issuer=" + certificate.getIssuerX500Principal().getName(X500Principal::Format::RFC2253) + "\n";
  pem += "-----BEGIN CERTIFICATE-----\n";
  // 100 Base64 characters give one line of 64 and one of 36: append stops at the end of the string
  // by itself, and an empty encoding adds no line.
  for (std::size_t offset = 0; offset < encoded.size(); offset += kPemLineLength) {
    pem.append(encoded, offset, kPemLineLength);
    pem += '\n';
  }
  pem += "-----END CERTIFICATE-----";
  return pem;
}

std::vector<std::string> CertificateUtils::convertToPem(const std::vector<X509Certificate>& certificates) {
  std::vector<std::string> pems;
  pems.reserve(certificates.size());
  for (const auto& certificate : certificates) pems.push_back(convertToPem(certificate));
  return pems;
}

std::string CertificateUtils::generateAlias(const X509Certificate* certificate) {
  if (certificate == nullptr) return platform::text::toLowerUS(platform::core::randomUuid());
  // The key stores derive the same alias for an entry that their file names none.
  return platform::security::KeyStoreAlias::ofSubject(*certificate);
}

CertificateUtils::AliasMap CertificateUtils::generateAliases(const std::vector<X509Certificate>& certificates) {
  AliasMap aliases;
  std::unordered_set<std::string> taken;
  for (const auto& certificate : certificates) {
    // The predicate sees the set by reference, so three certificates with the subject alias x
    // become x, x-0 and x-1.
    std::string alias = generateUniqueAlias(certificate, [&](const std::string& a) { return taken.count(a) > 0; });
    // The set takes its copy before the alias is moved into the result; the other way round it
    // would record a moved-from string.
    taken.insert(alias);
    aliases.emplace_back(std::move(alias), certificate);
  }
  return aliases;
}

std::string CertificateUtils::generateUniqueAlias(const X509Certificate& certificate,
                                                  const std::function<bool(const std::string&)>& aliasExists) {
  return platform::security::KeyStoreAlias::firstFree(certificate, aliasExists);
}

std::vector<CertificateUtils::X509Certificate> CertificateUtils::getJdkTrustedCertificates() {
  return TrustManagerUtils::createTrustManagerWithJdkTrustedCertificates()->getAcceptedIssuers();
}

std::vector<CertificateUtils::X509Certificate> CertificateUtils::parseDerCertificate(std::istream& certificateStream) {
  // A file stream is closed on every way out, as a reader over it would be.
  struct CloseOnExit {
    std::istream& stream;
    ~CloseOnExit() {
      // The pointer form of the cast gives null for other kinds of stream, such as a string
      // stream, and these stay open.
      if (auto* file = dynamic_cast<std::ifstream*>(&stream)) file->close();
    }
  } closeOnExit{certificateStream};

  std::vector<X509Certificate> certificates;
  try {
    // The assignment happens only after the whole call succeeds, so a failure halfway yields an
    // empty list, never the certificates read up to then.
    certificates = platform::x509::CertificateFactory::generateCertificates(certificateStream);
  } catch (const platform::CertificateException&) {
    logger().debugWithFailure(kNoCertificateMessage, std::current_exception());
  } catch (const platform::IOException&) {
    logger().debugWithFailure(kNoCertificateMessage, std::current_exception());
  } catch (const std::ios_base::failure&) {
    logger().debugWithFailure(kNoCertificateMessage, std::current_exception());
  }
  return certificates;
}

}  // namespace nl::morvane::ssl::util
