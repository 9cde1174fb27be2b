/*
 * Overrides the inherited name, so trust-manager failures stay recognisable even without a
 * message.
 */
#include "tls/exception/GenericTrustManagerException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericTrustManagerException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericTrustManagerException"; }

}  // namespace nl::morvane::ssl::exception
