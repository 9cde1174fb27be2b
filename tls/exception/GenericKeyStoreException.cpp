/*
 * Supplies the qualified name under which key-store failures appear in text forms.
 */
#include "tls/exception/GenericKeyStoreException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericKeyStoreException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericKeyStoreException"; }

}  // namespace nl::morvane::ssl::exception
