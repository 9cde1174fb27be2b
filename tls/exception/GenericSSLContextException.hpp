#pragma once

#include "tls/exception/GenericSecurityException.hpp"

namespace nl::morvane::ssl::exception {

// Failures creating or initialising a TLS context.
// Built from a cause alone, the message is the cause's text form.
class GenericSSLContextException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

}  // namespace nl::morvane::ssl::exception
