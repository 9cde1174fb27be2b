/*
 * Abstract interfaces through which a peer's certificate chain is judged. The base type declares
 * no check, so code holding a TrustManager has to cast down to reach one. The extended type adds
 * the connection, as a socket or an engine, to the chain and auth type.
 */
#pragma once
// Trust-manager contracts. A check accepts by returning and rejects by throwing CertificateException.
#include <string>
#include <vector>

#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::net {
class Socket;
}

namespace tls::platform::ssl {

class SSLEngine;
using Chain = std::vector<x509::X509Certificate>;

class TrustManager {
 public:
  // Makes the otherwise empty base polymorphic, which dynamic_cast to the richer interfaces needs.
  virtual ~TrustManager() = default;
};

class X509TrustManager : public TrustManager {
 public:
  virtual void checkClientTrusted(const Chain& chain, const std::string& authType) = 0;  // 1
  virtual void checkServerTrusted(const Chain& chain, const std::string& authType) = 0;  // 2
  virtual std::vector<x509::X509Certificate> getAcceptedIssuers() const = 0;            // 3
};

// Pass a typed null for an absent peer: static_cast<net::Socket*>(nullptr).
class X509ExtendedTrustManager : public X509TrustManager {
 public:
  using X509TrustManager::checkClientTrusted;
  using X509TrustManager::checkServerTrusted;
  // Without the using-declarations above, these overloads would hide the inherited two-argument
  // ones from callers of this type.
  virtual void checkClientTrusted(const Chain& chain, const std::string& authType, net::Socket* socket) = 0;  // 4
  virtual void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) = 0;   // 5
  virtual void checkServerTrusted(const Chain& chain, const std::string& authType, net::Socket* socket) = 0;  // 6
  virtual void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) = 0;   // 7
};

}  // namespace tls::platform::ssl
