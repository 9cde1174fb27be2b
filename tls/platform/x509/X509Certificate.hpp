#pragma once
// An X.509 certificate as an immutable value. Equality and hash are on the DER bytes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tls/platform/security/Key.hpp"
#include "tls/platform/x509/X500Principal.hpp"

struct x509_st;

namespace tls::platform::x509 {

class X509Certificate {
 public:
  // One DER certificate, the whole input; throws CertificateParsingException.
  static X509Certificate fromDer(const std::vector<std::uint8_t>& der);
  // Takes a reference of its own on the certificate.
  static X509Certificate fromNative(x509_st* cert);

  std::string getType() const { return "X.509"; }
  // The bytes exactly as received or decoded.
  const std::vector<std::uint8_t>& getEncoded() const noexcept { return impl_->der; }
  X500Principal getSubjectX500Principal() const;
  X500Principal getIssuerX500Principal() const;
  // Serial number as unsigned big-endian bytes, and as lower-case hex without leading zeros.
  std::vector<std::uint8_t> getSerialNumber() const;
  std::string getSerialNumberHex() const;
  // In seconds, which hold every time a certificate can carry (years 0 to 9999); the clock's own
  // nanoseconds overflow past about 2262. Compare with floor<seconds>(system_clock::now()).
  std::chrono::sys_seconds getNotBefore() const;
  std::chrono::sys_seconds getNotAfter() const;
  // -1 when the certificate is not a CA, else the path length limit (INT32_MAX when unlimited).
  int getBasicConstraints() const;
  security::PublicKey getPublicKey() const;
  // Signature check only: SignatureException when it does not verify, InvalidKeyException when
  // the key does not fit, NoSuchAlgorithmException for an unknown signature algorithm.
  void verify(const security::PublicKey& key) const;
  // False when the key is not of the type the signature algorithm names: verify refuses such a key
  // (InvalidKeyException) before any arithmetic. True otherwise, also when verify would fail.
  bool isOfSignatureKeyType(const security::PublicKey& key) const;
  // The caIssuers URIs of the authority-information-access extension, in order (URIs only).
  std::vector<std::string> getCaIssuersUris() const;
  // DNS names and IP addresses (as text) of the subject-alternative-name extension.
  std::vector<std::string> getSubjectAlternativeNames() const;
  // The multi-line text rendering.
  std::string toString() const;

  bool operator==(const X509Certificate& other) const noexcept { return impl_->der == other.impl_->der; }
  std::size_t hash() const noexcept { return impl_->hash; }

  x509_st* native() const noexcept { return impl_->cert.get(); }

 private:
  struct Impl {
    std::shared_ptr<x509_st> cert;
    std::vector<std::uint8_t> der;
    std::size_t hash;
  };
  explicit X509Certificate(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace tls::platform::x509

template <>
struct std::hash<tls::platform::x509::X509Certificate> {
  std::size_t operator()(const tls::platform::x509::X509Certificate& c) const noexcept { return c.hash(); }
};
