#pragma once
// Decoding of certificates: DER (one or several in a row), PEM text, PKCS#7 bundles (DER or PEM).
#include <cstdint>
#include <istream>
#include <vector>

#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::x509 {

class CertificateFactory {
 public:
  // Every certificate up to the end of the stream, in stream order: DER certificates one after
  // another and PEM blocks in text, or one PKCS#7 bundle. Blocks that do not decode and bytes after
  // the last block are passed over; CertificateParsingException when nothing decodes (empty input
  // gives none), IOException when reading fails.
  static std::vector<X509Certificate> generateCertificates(std::istream& in);
  static std::vector<X509Certificate> generateCertificates(const std::vector<std::uint8_t>& bytes);
};

// PKCS#7 SignedData holding only certificates, sorted by their DER bytes (the platform's
// certificate-path encoding): version 1, no digest algorithms, detached data, no signer infos.
class CertPathEncoder {
 public:
  static std::vector<std::uint8_t> pkcs7(const std::vector<X509Certificate>& certificates);
};

// The system's trusted certificates: the PEM file named by SSL_CERT_FILE, else the crypto library's
// default bundle. Read once, on first use; a missing file gives an empty list.
class BuiltinTrust {
 public:
  static std::vector<X509Certificate> certificates();
  // Forgets the loaded list so that the next call reads the file again (tests change SSL_CERT_FILE).
  static void reset();
};

}  // namespace tls::platform::x509
