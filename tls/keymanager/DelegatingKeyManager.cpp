/*
 * Emits the two instantiations that the header declares extern, for plain and for extended
 * delegates.
 */
#include "tls/keymanager/DelegatingKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

template class DelegatingKeyManager<X509KeyManager>;
template class DelegatingKeyManager<X509ExtendedKeyManager>;

}  // namespace nl::morvane::ssl::keymanager
