#pragma once
// The platform's trust-manager contract under the names this package uses.

#include <string>
#include <vector>

#include "tls/platform/ssl/TrustManager.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::ssl::trustmanager {

using tls::platform::ssl::X509ExtendedTrustManager;
using tls::platform::ssl::X509TrustManager;
using tls::platform::x509::X509Certificate;
using tls::platform::ssl::Chain;
using Socket = tls::platform::net::Socket;
using SSLEngine = tls::platform::ssl::SSLEngine;

}  // namespace nl::morvane::ssl::trustmanager
