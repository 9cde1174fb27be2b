#pragma once

#include "tls/exception/GenericSecurityException.hpp"

namespace nl::morvane::ssl::exception {

// Trust-manager assembly and trust-manager factory failures.
// Built from a cause alone, the message is the cause's text form.
class GenericTrustManagerException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

}  // namespace nl::morvane::ssl::exception
