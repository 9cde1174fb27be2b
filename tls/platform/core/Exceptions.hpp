#pragma once
// Error types of the platform layer. Every type carries an optional message, an optional cause
// and a list of suppressed failures; typeName() is a stable qualified name used in text forms.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tls::platform {

class Throwable {
 public:
  virtual ~Throwable() = default;

  const std::optional<std::string>& getMessage() const noexcept { return message_; }
  std::exception_ptr getCause() const noexcept { return cause_; }
  const std::vector<std::exception_ptr>& getSuppressed() const noexcept { return suppressed_; }
  void addSuppressed(std::exception_ptr failure) { suppressed_.push_back(std::move(failure)); }

  virtual std::string_view typeName() const noexcept = 0;
  // Type name, then ": " and the message when there is one.
  std::string textForm() const;

 protected:
  Throwable() = default;
  Throwable(std::optional<std::string> message, std::exception_ptr cause)
      : message_(std::move(message)), cause_(std::move(cause)) {}

 private:
  std::optional<std::string> message_;
  std::exception_ptr cause_;
  std::vector<std::exception_ptr> suppressed_;
};

// Text form of any failure: a Throwable's own, or the demangled type name and what() of a foreign one.
std::string textForm(const std::exception& failure);
std::string textForm(const std::exception_ptr& failure);
// The text form followed by "Caused by: ..." and "Suppressed: ..." lines, one per line.
std::string fullTextForm(const std::exception_ptr& failure);
// The Throwable view of a failure, or nullptr for a foreign one.
const Throwable* asThrowable(const std::exception_ptr& failure) noexcept;
std::exception_ptr causeOf(const std::exception_ptr& failure) noexcept;

// Base of the checked and unchecked failures. what() is the message, or the type name without one.
class Exception : public std::runtime_error, public Throwable {
 public:
  Exception() : std::runtime_error("") {}
  explicit Exception(std::string message) : std::runtime_error(message), Throwable(std::move(message), nullptr) {}
  Exception(std::string message, std::exception_ptr cause)
      : std::runtime_error(message), Throwable(std::move(message), std::move(cause)) {}
  // Built from a cause alone: the message is the cause's text form.
  explicit Exception(std::exception_ptr cause)
      : Exception(cause ? ::tls::platform::textForm(cause) : std::string(), cause, 0) {}
  const char* what() const noexcept override;
  std::string_view typeName() const noexcept override { return "tls::platform::Exception"; }

 private:
  Exception(std::string message, std::exception_ptr cause, int)
      : std::runtime_error(message),
        Throwable(cause ? std::optional<std::string>(std::move(message)) : std::nullopt, cause) {}
};

// The system's invalid-argument error.
class IllegalArgumentException : public std::invalid_argument, public Throwable {
 public:
  explicit IllegalArgumentException(std::string message)
      : std::invalid_argument(message), Throwable(std::move(message), nullptr) {}
  IllegalArgumentException(std::string message, std::exception_ptr cause)
      : std::invalid_argument(message), Throwable(std::move(message), std::move(cause)) {}
  // Built from a cause alone: the message is the cause's text form.
  explicit IllegalArgumentException(std::exception_ptr cause)
      : IllegalArgumentException(cause ? ::tls::platform::textForm(cause) : std::string("null"), cause) {}
  std::string_view typeName() const noexcept override { return "tls::platform::IllegalArgumentException"; }
};

#define TLS_PLATFORM_EXCEPTION(Name, Base)                                                     \
  class Name : public Base {                                                                   \
   public:                                                                                     \
    using Base::Base;                                                                          \
    Name() = default;                                                                          \
    std::string_view typeName() const noexcept override { return "tls::platform::" #Name; }   \
  };

TLS_PLATFORM_EXCEPTION(RuntimeException, Exception)
TLS_PLATFORM_EXCEPTION(IllegalStateException, RuntimeException)
TLS_PLATFORM_EXCEPTION(UnsupportedOperationException, RuntimeException)

TLS_PLATFORM_EXCEPTION(IOException, Exception)
TLS_PLATFORM_EXCEPTION(EOFException, IOException)
TLS_PLATFORM_EXCEPTION(SocketException, IOException)
TLS_PLATFORM_EXCEPTION(ConnectException, SocketException)
TLS_PLATFORM_EXCEPTION(SocketTimeoutException, IOException)
TLS_PLATFORM_EXCEPTION(UnknownHostException, IOException)
TLS_PLATFORM_EXCEPTION(MalformedURLException, IOException)
TLS_PLATFORM_EXCEPTION(SSLException, IOException)
TLS_PLATFORM_EXCEPTION(SSLHandshakeException, SSLException)
TLS_PLATFORM_EXCEPTION(SSLPeerUnverifiedException, SSLException)

TLS_PLATFORM_EXCEPTION(GeneralSecurityException, Exception)
TLS_PLATFORM_EXCEPTION(CertificateException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(CertificateEncodingException, CertificateException)
TLS_PLATFORM_EXCEPTION(CertificateParsingException, CertificateException)
TLS_PLATFORM_EXCEPTION(CertificateExpiredException, CertificateException)
TLS_PLATFORM_EXCEPTION(CertificateNotYetValidException, CertificateException)
TLS_PLATFORM_EXCEPTION(KeyStoreException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(NoSuchAlgorithmException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(NoSuchProviderException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(InvalidKeyException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(SignatureException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(InvalidAlgorithmParameterException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(UnrecoverableKeyException, GeneralSecurityException)
TLS_PLATFORM_EXCEPTION(KeyManagementException, GeneralSecurityException)

#undef TLS_PLATFORM_EXCEPTION

// A text that is not a valid URI: the reason, the index of the offending character (-1 when
// unknown) and the input. The message is "<reason> at index <index>: <input>".
class URISyntaxException : public Exception {
 public:
  URISyntaxException(std::string input, std::string reason, int index = -1);
  const std::string& getInput() const noexcept { return input_; }
  const std::string& getReason() const noexcept { return reason_; }
  int getIndex() const noexcept { return index_; }
  std::string_view typeName() const noexcept override { return "tls::platform::URISyntaxException"; }

 private:
  std::string input_;
  std::string reason_;
  int index_;
};

}  // namespace tls::platform
