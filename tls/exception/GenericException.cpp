#include "tls/exception/GenericException.hpp"

namespace nl::morvane::ssl::exception {

std::string_view GenericException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericException";
}
std::string_view GenericSecurityException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericSecurityException";
}
std::string_view GenericCertificateException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericCertificateException";
}
std::string_view GenericIOException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericIOException";
}
std::string_view GenericKeyManagerException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericKeyManagerException";
}
std::string_view GenericKeyStoreException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericKeyStoreException";
}
std::string_view GenericSSLContextException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericSSLContextException";
}
std::string_view GenericTrustManagerException::typeName() const noexcept {
  return "nl::morvane::ssl::exception::GenericTrustManagerException";
}

}  // namespace nl::morvane::ssl::exception
