#pragma once

#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::ssl::util {

// Certificate rendering as PEM with subject and issuer header lines, key-store aliases derived from
// subjects, stream decoding and the platform's built-in trusted certificates.
class CertificateUtils final {
 public:
  using X509Certificate = tls::platform::x509::X509Certificate;
  // Alias to certificate, in the order of the input list; every alias unique.
  using AliasMap = std::vector<std::pair<std::string, X509Certificate>>;

  CertificateUtils() = delete;

  // "subject=<RFC 2253>", "issuer=<RFC 2253>", the BEGIN line, Base64 of the DER in lines of 64
  // characters, the END line; joined by "\n" without a final line break. Control characters that
  // a name could carry are shown as \XX so that each header stays one line.
  static std::string convertToPem(const X509Certificate& certificate);
  static std::vector<std::string> convertToPem(const std::vector<X509Certificate>& certificates);

  // The subject's canonical form with " " -> "-", "," -> "_", "'" removed and runs of ".", "*" and
  // "\" removed. A null certificate gets a fresh random UUID.
  static std::string generateAlias(const X509Certificate* certificate);
  static std::string generateAlias(const X509Certificate& certificate) { return generateAlias(&certificate); }
  // A clashing base alias gets "-0", "-1", ... tested against every alias chosen so far.
  static AliasMap generateAliases(const std::vector<X509Certificate>& certificates);

  // The accepted issuers of the trust manager over the built-in trusted certificates, in its order.
  static std::vector<X509Certificate> getJdkTrustedCertificates();

  // Every certificate the stream holds (DER, PEM or PKCS#7), in stream order. A stream that does
  // not decode gives an empty list and a debug entry. A file stream is closed afterwards.
  static std::vector<X509Certificate> parseDerCertificate(std::istream& certificateStream);

 private:
  // The key-store utilities continue the same numbering past the aliases a store already holds.
  friend class KeyStoreUtils;

  // The first of the base alias, base-0, base-1, ... that the predicate reports as not existing.
  static std::string generateUniqueAlias(const X509Certificate& certificate,
                                         const std::function<bool(const std::string&)>& aliasExists);
};

}  // namespace nl::morvane::ssl::util
