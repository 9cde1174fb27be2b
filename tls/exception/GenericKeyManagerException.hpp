#pragma once

#include "tls/exception/GenericSecurityException.hpp"

namespace nl::morvane::ssl::exception {

// Key-manager assembly failures.
// Built from a cause alone, the message is the cause's text form.
class GenericKeyManagerException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

}  // namespace nl::morvane::ssl::exception
