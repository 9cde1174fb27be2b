#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/net/Socket.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/platform/ssl/SSLSocket.hpp"
#include "tls/platform/ssl/SSLSocketFactory.hpp"

namespace nl::morvane::ssl::socket {

// Creates its sockets through a base factory and sets the held parameters on each, so whoever gets
// only this factory still gets sockets with the SSL factory's cipher suites, protocols and
// client-authentication mode.
class VantelSSLSocketFactory : public tls::platform::ssl::SSLSocketFactory {
 public:
  using SSLSocket = tls::platform::ssl::SSLSocket;
  using SSLParameters = tls::platform::ssl::SSLParameters;

  // Both must be present, checked in this order: the system's invalid-argument error with the
  // missing-value message naming "SSLSocketFactory", then "SSLParameters".
  VantelSSLSocketFactory(std::shared_ptr<tls::platform::ssl::SSLSocketFactory> sslSocketFactory,
                         std::optional<SSLParameters> sslParameters);

  // The base factory's failures (refused, unknown host, I/O) reach the caller unchanged.
  std::shared_ptr<SSLSocket> createSocket() override;
  std::shared_ptr<SSLSocket> createSocket(const std::string& host, int port) override;
  std::shared_ptr<SSLSocket> createSocket(std::shared_ptr<tls::platform::net::Socket> socket, const std::string& host,
                                          int port, bool autoClose) override;
  // The held parameters' cipher suites; the supported ones are the base factory's.
  std::vector<std::string> getDefaultCipherSuites() const override;
  std::vector<std::string> getSupportedCipherSuites() const override;

 private:
  std::shared_ptr<SSLSocket> withSslParameters(std::shared_ptr<SSLSocket> socket) const;

  std::shared_ptr<tls::platform::ssl::SSLSocketFactory> sslSocketFactory;
  SSLParameters sslParameters;
};

}  // namespace nl::morvane::ssl::socket
