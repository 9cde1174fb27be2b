#pragma once
// The library's failure family: one root and a member per kind of material or operation.
// Each is built from a message, a cause, or both; built from a cause alone, the message is the
// cause's text form.

#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::exception {

// Root of the library's own failures; a run-time error, so callers need not declare it.
class GenericException : public tls::platform::RuntimeException {
 public:
  using tls::platform::RuntimeException::RuntimeException;
  std::string_view typeName() const noexcept override;
};

// Failures of key and trust material, key stores, TLS contexts and certificates.
class GenericSecurityException : public GenericException {
 public:
  using GenericException::GenericException;
  std::string_view typeName() const noexcept override;
};

// Certificate download, parsing and encoding failures.
class GenericCertificateException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

// File writing and connection failures.
class GenericIOException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

// Key-manager assembly failures.
class GenericKeyManagerException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

// Key-store loading, creation and reading failures.
class GenericKeyStoreException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

// Failures creating or initialising a TLS context.
class GenericSSLContextException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

// Trust-manager assembly and trust-manager factory failures.
class GenericTrustManagerException : public GenericSecurityException {
 public:
  using GenericSecurityException::GenericSecurityException;
  std::string_view typeName() const noexcept override;
};

}  // namespace nl::morvane::ssl::exception
