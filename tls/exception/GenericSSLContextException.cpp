/*
 * Overrides the inherited name, so context failures show their own type when printed.
 */
#include "tls/exception/GenericSSLContextException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericSSLContextException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericSSLContextException"; }

}  // namespace nl::morvane::ssl::exception
