/*
 * Plays the server in one TLS handshake on a background thread while the test drives the client,
 * and serves a fixed chain and key under one alias. The socket is bound and listening before the
 * thread starts, so a client may connect as soon as the constructor returns. The thread writes the
 * socket and the failure without a lock, so read them only after join().
 */
#include "tls/tests/support/LoopbackTls.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/net/Socket.hpp"
#include "tls/platform/security/Key.hpp"
#include "tls/tests/support/Support.hpp"

namespace tls::test {

std::vector<tls::platform::x509::X509Certificate> FixedKeyManager::getCertificateChain(const std::string& alias) {
  if (alias != "fixed") return {};
  return toPlatform(chain_);
}

std::shared_ptr<const tls::platform::security::PrivateKey> FixedKeyManager::getPrivateKey(const std::string& alias) {
  // The key comes from the first certificate, so the empty chain is ruled out before indexing.
  if (alias != "fixed" || chain_.empty()) return nullptr;
  return tls::platform::security::PrivateKey::fromPem(chain_[0].key().pem());
}

LoopbackServerHandshake::LoopbackServerHandshake(std::shared_ptr<tls::platform::ssl::SSLSocketFactory> factory,
                                                 Prepare prepare) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port lets the kernel choose one; getsockname reads it back for port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this, factory = std::move(factory), prepare = std::move(prepare)] {
    try {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 10000) != 1) throw tls::platform::SocketTimeoutException("no client came");
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) throw tls::platform::SocketException("accept failed");
      auto socket = factory->createSocket(std::make_shared<tls::platform::net::Socket>(fd), "", 0, true);
      socket->setUseClientMode(false);
      socket->setSoTimeout(5000);
      if (prepare) prepare(*socket);
      // Stored before the handshake, so join() returns the socket even when the handshake throws;
      // failure() tells the outcomes apart.
      socket_ = socket;
      socket->startHandshake();
    } catch (...) {
      // An exception leaving the thread function would terminate the process.
      failure_ = std::current_exception();
    }
  });
}

LoopbackServerHandshake::~LoopbackServerHandshake() {
  if (thread_.joinable()) thread_.join();
  if (socket_) socket_->close();
  ::close(listener_);
}

std::shared_ptr<tls::platform::ssl::SSLSocket> LoopbackServerHandshake::join() {
  if (thread_.joinable()) thread_.join();
  return socket_;
}

}  // namespace tls::test
