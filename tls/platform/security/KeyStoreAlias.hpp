#pragma once
// The alias a key store gives a certificate by its subject, shared by the stores (entries of a file
// that names none) and the library's alias generation, so that both derive the same name.
#include <functional>
#include <string>

#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::security {

class KeyStoreAlias final {
 public:
  KeyStoreAlias() = delete;

  // The subject's canonical form with " " -> "-", "," -> "_", and "'", ".", "*" and "\" removed.
  static std::string ofSubject(const x509::X509Certificate& certificate);
  // The first of ofSubject, ofSubject-0, ofSubject-1, ... that the predicate reports as not taken.
  static std::string firstFree(const x509::X509Certificate& certificate,
                               const std::function<bool(const std::string&)>& taken);
};

}  // namespace tls::platform::security
