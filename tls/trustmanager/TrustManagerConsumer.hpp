#pragma once

#include <functional>

#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::trustmanager {

// One trust check applied to a given trust manager; rejects by throwing CertificateException.
using TrustManagerConsumer = std::function<void(X509ExtendedTrustManager&)>;

}  // namespace nl::morvane::ssl::trustmanager
