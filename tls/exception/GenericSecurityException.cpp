/*
 * Names the security branch; a derived type without its own override would show this name.
 */
#include "tls/exception/GenericSecurityException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericSecurityException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericSecurityException"; }

}  // namespace nl::morvane::ssl::exception
