/*
 * Turns a certificate's subject into an alias by rewriting its canonical name character by
 * character, and appends a counter while the caller's predicate reports the name as taken.
 */
#include "tls/platform/security/KeyStoreAlias.hpp"

#include "tls/platform/x509/X500Principal.hpp"

namespace tls::platform::security {

std::string KeyStoreAlias::ofSubject(const x509::X509Certificate& certificate) {
  std::string canonical = certificate.getSubjectX500Principal().getName(x509::X500Principal::Format::CANONICAL);
  std::string alias;
  alias.reserve(canonical.size());
  for (char c : canonical) {
    if (c == ' ') {
      alias += '-';
    } else if (c == ',') {
      alias += '_';
    } else if (c != '\'' && c != '.' && c != '*' && c != '\\') {
      alias += c;
    }
  }
  return alias;
}

std::string KeyStoreAlias::firstFree(const x509::X509Certificate& certificate,
                                     const std::function<bool(const std::string&)>& taken) {
  std::string base = ofSubject(certificate);
  if (!taken(base)) return base;
  // With "cn=a" and "cn=a-0" both taken, counter 0 is refused and "cn=a-1" is returned.
  for (unsigned long long counter = 0;; ++counter) {
    std::string candidate = base + "-" + std::to_string(counter);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace tls::platform::security
