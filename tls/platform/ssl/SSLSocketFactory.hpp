#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tls/platform/net/Socket.hpp"
#include "tls/platform/ssl/SSLSocket.hpp"

namespace tls::platform::ssl {

class SSLSocketFactory {
 public:
  virtual ~SSLSocketFactory() = default;
  // An unconnected socket; connect() it, then startHandshake().
  virtual std::shared_ptr<SSLSocket> createSocket() = 0;
  // Connects to host:port (the socket's time-out setting applies to the handshake afterwards).
  virtual std::shared_ptr<SSLSocket> createSocket(const std::string& host, int port) = 0;
  // TLS over an already connected socket (for example a tunnel through a proxy). With autoClose
  // the underlying socket is closed together with the TLS socket.
  virtual std::shared_ptr<SSLSocket> createSocket(std::shared_ptr<net::Socket> socket, const std::string& host, int port,
                                                  bool autoClose) = 0;
  virtual std::vector<std::string> getDefaultCipherSuites() const = 0;
  virtual std::vector<std::string> getSupportedCipherSuites() const = 0;
};

}  // namespace tls::platform::ssl
