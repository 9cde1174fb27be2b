#pragma once
// A TLS socket over a TCP connection. The handshake's trust decision is made only by the trust
// manager of the context that created the socket.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/net/Socket.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/platform/ssl/SSLSession.hpp"

namespace tls::platform::ssl {

class SSLSocket : public net::Socket {
 public:
  // Runs the handshake. SocketTimeoutException on a time-out; SSLHandshakeException otherwise,
  // with a trust or key manager's failure as its cause.
  virtual void startHandshake() = 0;
  // The established session (null before the handshake), and the one in progress (null outside it).
  virtual std::shared_ptr<SSLSession> getSession() = 0;
  virtual std::shared_ptr<SSLSession> getHandshakeSession() = 0;
  // The host this socket was created for or connected to (used for SNI and host checks).
  virtual std::optional<std::string> getPeerHost() const = 0;
  virtual int getPeerPort() const = 0;

  virtual void setSSLParameters(const SSLParameters& parameters) = 0;
  virtual SSLParameters getSSLParameters() const = 0;
  virtual std::vector<std::string> getEnabledCipherSuites() const = 0;
  virtual void setEnabledCipherSuites(const std::vector<std::string>& suites) = 0;
  virtual std::vector<std::string> getEnabledProtocols() const = 0;
  virtual void setEnabledProtocols(const std::vector<std::string>& protocols) = 0;
  virtual std::vector<std::string> getSupportedCipherSuites() const = 0;
  virtual bool getNeedClientAuth() const = 0;
  virtual void setNeedClientAuth(bool need) = 0;
  virtual bool getWantClientAuth() const = 0;
  virtual void setWantClientAuth(bool want) = 0;
  virtual bool getUseClientMode() const = 0;
  virtual void setUseClientMode(bool client) = 0;

 protected:
  SSLSocket() = default;
};

}  // namespace tls::platform::ssl
