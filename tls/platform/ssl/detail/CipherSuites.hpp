#pragma once
// Cipher-suite and protocol names between the platform's (IANA, "TLSv1.3") and OpenSSL's.
// Platform sources only.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tls/platform/detail/OpenSsl.hpp"

namespace tls::platform::ssl::detail {

struct CipherNames {
  std::map<std::string, std::string> ianaToOpenSsl;  // TLS 1.2 and lower
  std::set<std::string> tls13;                       // IANA names, equal to OpenSSL's
  std::vector<std::string> all;                      // IANA names, OpenSSL's order
};

// Every suite this OpenSSL knows, read once through a connection of the first context given.
const CipherNames& cipherNames(SSL_CTX* context);

// Protocol names and versions, newest first.
inline constexpr std::pair<const char*, int> kProtocols[] = {
    {"TLSv1.3", TLS1_3_VERSION}, {"TLSv1.2", TLS1_2_VERSION}, {"TLSv1.1", TLS1_1_VERSION}, {"TLSv1", TLS1_VERSION}};

std::string join(const std::vector<std::string>& items, char sep);

// The IANA names of the suites the connection would offer, in its order.
std::vector<std::string> supportedSuitesOf(SSL* ssl);

}  // namespace tls::platform::ssl::detail
