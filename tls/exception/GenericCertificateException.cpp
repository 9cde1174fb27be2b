/*
 * Gives certificate failures the fixed, qualified name that their text form starts with.
 */
#include "tls/exception/GenericCertificateException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericCertificateException::typeName() const noexcept { return "nl::morvane::ssl::exception::GenericCertificateException"; }

}  // namespace nl::morvane::ssl::exception
