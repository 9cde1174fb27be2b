/*
 * Creates TLS sockets that share the factory's context state: unconnected, freshly connected, or
 * layered over an existing connection. No handshake runs here; it waits for startHandshake() or
 * the first read or write.
 */
#include "tls/platform/ssl/detail/OpenSslSocketFactory.hpp"

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/net/InetSocketAddress.hpp"
#include "tls/platform/ssl/detail/CipherSuites.hpp"
#include "tls/platform/ssl/detail/OpenSslSocket.hpp"

namespace tls::platform::ssl::detail {

std::shared_ptr<SSLSocket> OpenSslSocketFactory::createSocket() {
  return std::make_shared<OpenSslSocket>(state_, nullptr, std::nullopt, -1, true);
}

std::shared_ptr<SSLSocket> OpenSslSocketFactory::createSocket(const std::string& host, int port) {
  auto s = std::make_shared<OpenSslSocket>(state_, nullptr, std::nullopt, -1, true);
  // Fills in the peer host and port that the constructor was given as placeholders. If it throws,
  // the new socket is released with s.
  s->connect(net::InetSocketAddress(host, port), 0);
  return s;
}

std::shared_ptr<SSLSocket> OpenSslSocketFactory::createSocket(std::shared_ptr<net::Socket> socket,
                                                              const std::string& host, int port, bool autoClose) {
  // A layered socket has no later connect() step, so the transport must be usable now.
  if (!socket || !socket->isConnected() || socket->isClosed())
    throw SocketException("Underlying socket is not connected");
  std::optional<std::string> h;
  // An empty name becomes "no host", and the handshake then sends no server name.
  if (!host.empty()) h = host;
  return std::make_shared<OpenSslSocket>(state_, std::move(socket), h, port, autoClose);
}

std::vector<std::string> OpenSslSocketFactory::getDefaultCipherSuites() const {
  return state_->defaults.getCipherSuites().value_or(std::vector<std::string>{});
}

std::vector<std::string> OpenSslSocketFactory::getSupportedCipherSuites() const {
  return cipherNames(state_->ctx.get()).all;
}

}  // namespace tls::platform::ssl::detail
