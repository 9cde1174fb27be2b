/*
 * Compiles the forwarding template for the plain and the extended delegate type, which the
 * header's extern declarations rely on.
 */
#include "tls/trustmanager/DelegatingTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

template class DelegatingTrustManager<X509TrustManager>;
template class DelegatingTrustManager<X509ExtendedTrustManager>;

}  // namespace nl::morvane::ssl::trustmanager
