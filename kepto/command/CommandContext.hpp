#pragma once
// What every command of one run shares: its output streams and the way it makes its client.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tls/platform/net/Http.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::kepto::command {

// The capture of one address after another, as the certificate-extracting client gives it.
class CertificateClient {
 public:
  virtual ~CertificateClient() = default;
  // The presented chain (and resolved issuers); empty after a time-out or for a scheme not https.
  virtual std::vector<tls::platform::x509::X509Certificate> get(const std::string& url) = 0;
};

// The values a client is built from.
struct ClientSettings {
  bool resolveRootCa = true;
  std::optional<tls::platform::net::Proxy> proxy;
  std::optional<tls::platform::net::PasswordAuthentication> passwordAuthentication;
  std::int32_t timeoutInMilliseconds = 1000;
};

using ClientFactory = std::function<std::unique_ptr<CertificateClient>(const ClientSettings&)>;

struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  ClientFactory clientFactory;
};

// A command the parser can run once its options are filled.
class Runnable {
 public:
  virtual ~Runnable() = default;
  virtual void run() = 0;
};

// A failure the command has already reported on standard error; the run ends with status 1.
class CommandFailure : public std::exception {
 public:
  const char* what() const noexcept override { return "command failed"; }
};

}  // namespace nl::morvane::kepto::command
