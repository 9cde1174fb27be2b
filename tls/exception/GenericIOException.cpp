/*
 * Names I/O failures by a literal that needs no allocation and cannot throw.
 */
#include "tls/exception/GenericIOException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericIOException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericIOException"; }

}  // namespace nl::morvane::ssl::exception
