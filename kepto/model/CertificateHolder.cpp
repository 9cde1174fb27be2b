/*
 * Flattens the captured lists in address order, then splits them into first and repeated
 * occurrences.
 */
#include "kepto/model/CertificateHolder.hpp"

#include <unordered_set>

namespace nl::morvane::kepto::model {

CertificateHolder::CertificateHolder(UrlsToCertificates urlsToCertificates)
    : urlsToCertificates_(std::move(urlsToCertificates)) {
  // Reads the member, since the parameter has been moved from.
  for (const auto& [url, certificates] : urlsToCertificates_) {
    allCertificates_.insert(allCertificates_.end(), certificates.begin(), certificates.end());
  }
  std::unordered_set<X509Certificate> seen;
  for (const auto& certificate : allCertificates_) {
    // A, B, A gives unique A, B and duplicates A.
    if (seen.insert(certificate).second) {
      uniqueCertificates_.push_back(certificate);
    } else {
      duplicateCertificates_.push_back(certificate);
    }
  }
}

}  // namespace nl::morvane::kepto::model
