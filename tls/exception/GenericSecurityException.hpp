#pragma once

#include "tls/exception/GenericException.hpp"

namespace nl::morvane::ssl::exception {

// Failures of key and trust material, key stores, TLS contexts and certificates.
// Built from a cause alone, the message is the cause's text form.
class GenericSecurityException : public GenericException {
 public:
  using GenericException::GenericException;
  std::string_view typeName() const noexcept override;
};

}  // namespace nl::morvane::ssl::exception
