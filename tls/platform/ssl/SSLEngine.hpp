#pragma once
// The TLS engine handle that the engine variants of the checks receive. Only the interface
// exists: nothing in the system creates an engine, tests stand in for it.
#include <memory>
#include <optional>
#include <string>

#include "tls/platform/ssl/SSLSession.hpp"

namespace tls::platform::ssl {

class SSLEngine {
 public:
  virtual ~SSLEngine() = default;
  // As set when the engine was created: absent and -1 when it was created without them.
  virtual std::optional<std::string> getPeerHost() const = 0;
  virtual int getPeerPort() const = 0;
  // The session of the handshake in progress; null outside a handshake.
  virtual std::shared_ptr<SSLSession> getHandshakeSession() const = 0;
  virtual bool getUseClientMode() const = 0;
};

}  // namespace tls::platform::ssl
