/*
 * Checks a host name or IP literal against the peer's leaf certificate with OpenSSL's own matching
 * rules.
 */
#include "tls/platform/ssl/HostnameVerifier.hpp"

#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/net/InetSocketAddress.hpp"

namespace tls::platform::ssl {

bool matchesPeerCertificate(const std::string& host, const SSLSession& session) {
  auto chain = session.getPeerCertificates();
  if (chain.empty() || host.empty()) return false;
  X509* leaf = chain[0].native();
  int rc;
  if (net::InetSocketAddress::isIpLiteral(host)) {
    std::string ip = host;
    // X509_check_ip_asc parses bare addresses, so "[::1]" becomes "::1".
    if (ip.size() > 2 && ip.front() == '[') ip = ip.substr(1, ip.size() - 2);
    rc = X509_check_ip_asc(leaf, ip.c_str(), 0);
  } else {
    rc = X509_check_host(leaf, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
  }
  ERR_clear_error();
  // OpenSSL gives 0 for a mismatch and negative values for errors; both mean false.
  return rc == 1;
}

}  // namespace tls::platform::ssl
