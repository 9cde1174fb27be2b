#pragma once

#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::exception {

// Root of the library's own failures; a run-time error, so callers need not declare it.
// Built from a cause alone, the message is the cause's text form.
class GenericException : public tls::platform::RuntimeException {
 public:
  using tls::platform::RuntimeException::RuntimeException;
  std::string_view typeName() const noexcept override;
};

}  // namespace nl::morvane::ssl::exception
