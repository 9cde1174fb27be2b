/*
 * Overrides the inherited name so that logs tell key-manager failures from other security
 * failures.
 */
#include "tls/exception/GenericKeyManagerException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericKeyManagerException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericKeyManagerException"; }

}  // namespace nl::morvane::ssl::exception
