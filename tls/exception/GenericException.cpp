/*
 * Returns the qualified name as a literal, so the view never dangles.
 */
#include "tls/exception/GenericException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericException"; }

}  // namespace nl::morvane::ssl::exception
