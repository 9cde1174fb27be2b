#pragma once
// The result of one capture run: the certificates per address and the lists derived from them.
#include <string>
#include <utility>
#include <vector>

#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::kepto::model {

class CertificateHolder {
 public:
  using X509Certificate = tls::platform::x509::X509Certificate;
  // Address to the certificates captured for it, in the order of the addresses.
  using UrlsToCertificates = std::vector<std::pair<std::string, std::vector<X509Certificate>>>;

  explicit CertificateHolder(UrlsToCertificates urlsToCertificates);

  const UrlsToCertificates& getUrlsToCertificates() const noexcept { return urlsToCertificates_; }
  // Every list in address order, concatenated.
  const std::vector<X509Certificate>& getAllCertificates() const noexcept { return allCertificates_; }
  // Each distinct certificate (by DER) once, at its first occurrence.
  const std::vector<X509Certificate>& getUniqueCertificates() const noexcept { return uniqueCertificates_; }
  // Every further occurrence of a certificate already seen, in order.
  const std::vector<X509Certificate>& getDuplicateCertificates() const noexcept { return duplicateCertificates_; }

 private:
  UrlsToCertificates urlsToCertificates_;
  std::vector<X509Certificate> allCertificates_;
  std::vector<X509Certificate> uniqueCertificates_;
  std::vector<X509Certificate> duplicateCertificates_;
};

}  // namespace nl::morvane::kepto::model
