#include "tls/trustmanager/X509TrustManagerWrapper.hpp"

namespace nl::morvane::ssl::trustmanager {

X509TrustManagerWrapper::X509TrustManagerWrapper(std::shared_ptr<X509TrustManager> trustManager)
    : DelegatingTrustManager(std::move(trustManager)) {}

}  // namespace nl::morvane::ssl::trustmanager
