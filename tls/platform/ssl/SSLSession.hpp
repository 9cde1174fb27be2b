#pragma once
// A TLS session as seen by the checks: identifier, peer, requested server names.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::ssl {

class SSLSession {
 public:
  virtual ~SSLSession() = default;
  virtual std::vector<std::uint8_t> getId() const = 0;
  // The peer's chain as it was presented (empty when none or not yet known).
  virtual std::vector<x509::X509Certificate> getPeerCertificates() const = 0;
  virtual std::optional<std::string> getPeerHost() const = 0;
  virtual int getPeerPort() const = 0;
  // Server side: the host names the client asked for (SNI), in order.
  virtual std::vector<std::string> getRequestedServerNames() const = 0;
  virtual std::string getProtocol() const = 0;
  // IANA name, for example "TLS_AES_128_GCM_SHA256".
  virtual std::string getCipherSuite() const = 0;
  virtual std::chrono::system_clock::time_point getCreationTime() const = 0;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};

}  // namespace tls::platform::ssl
