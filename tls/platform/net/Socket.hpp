#pragma once
// A TCP client socket over POSIX. Virtual so that tests can stand in for it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tls/platform/net/InetSocketAddress.hpp"

namespace tls::platform::net {

class Socket {
 public:
  Socket() = default;
  // Adopts a connected descriptor (for example one from accept()).
  explicit Socket(int fd, std::optional<InetSocketAddress> remote = {});
  virtual ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // First address of the name only. SocketTimeoutException("connect timed out"),
  // ConnectException, UnknownHostException(host). timeoutMs 0 means no limit.
  virtual void connect(const InetSocketAddress& address, int timeoutMs = 0);
  virtual bool isConnected() const;
  virtual bool isClosed() const;
  // Read and write time-out in milliseconds; 0 means no limit.
  virtual void setSoTimeout(int timeoutMs);
  virtual int getSoTimeout() const;
  // A point in time after which connect, read and write fail with SocketTimeoutException, whatever
  // their own time-outs allow (so a peer that trickles bytes cannot hold the socket for longer).
  // A TLS socket layered over this one is bounded by it too.
  virtual void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
  // The remote address, absent when never connected (kept after close).
  virtual std::optional<InetSocketAddress> getRemoteSocketAddress() const;
  virtual int getPort() const;
  virtual int getLocalPort() const;
  // Reads up to buffer.size() bytes; 0 at end of stream. SocketTimeoutException("Read timed out").
  virtual std::size_t read(std::span<std::uint8_t> buffer);
  virtual void writeAll(std::span<const std::uint8_t> bytes);
  virtual void shutdownOutput();
  virtual void close();

  int nativeHandle() const noexcept { return fd_; }
  // Gives up ownership of the descriptor.
  int release() noexcept;

 protected:
  int fd_ = -1;
  int soTimeoutMs_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool closed_ = false;
  std::optional<InetSocketAddress> remote_;
};

}  // namespace tls::platform::net
