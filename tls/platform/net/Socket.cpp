#include "tls/platform/net/Socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "tls/platform/core/Exceptions.hpp"

namespace tls::platform::net {

namespace {

std::string numericOf(const sockaddr* sa, socklen_t len) {
  char buf[NI_MAXHOST];
  if (getnameinfo(sa, len, buf, sizeof buf, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return buf;
}

int portOf(const sockaddr_storage& ss) {
  return ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
}

ConnectException connectFailure(int error) {
  return ConnectException(error == ECONNREFUSED ? "Connection refused" : std::strerror(error));
}

using Clock = std::chrono::steady_clock;

// When a wait that starts now has to end: after timeoutMs (0: no limit), and never after the deadline.
std::optional<Clock::time_point> endOfWait(int timeoutMs, const std::optional<Clock::time_point>& deadline) {
  std::optional<Clock::time_point> end;
  if (timeoutMs > 0) end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (deadline && (!end || *deadline < *end)) end = deadline;
  return end;
}

bool passed(const std::optional<Clock::time_point>& deadline) {
  return deadline && Clock::now() >= *deadline;
}

// Waits for the descriptor; false on time-out. Without an end it waits without limit.
bool waitFor(int fd, short events, const std::optional<Clock::time_point>& end) {
  for (;;) {
    int wait = -1;
    if (end) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, wait);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw SocketException(std::string("poll failed: ") + std::strerror(errno));
  }
}

}  // namespace

Socket::Socket(int fd, std::optional<InetSocketAddress> remote) : fd_(fd), remote_(std::move(remote)) {
  if (fd_ >= 0) {
    // An adopted descriptor may be blocking. read and writeAll depend on EAGAIN to reach waitFor,
    // so without O_NONBLOCK a call could hang past soTimeoutMs_.
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    if (!remote_) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      // If the peer can't be determined, remote_ stays empty and isConnected() returns false.
      if (getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        remote_ = InetSocketAddress::ofNumeric(numericOf(reinterpret_cast<sockaddr*>(&ss), len), portOf(ss));
      }
    }
  }
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

void Socket::connect(const InetSocketAddress& address, int timeoutMs) {
  if (closed_) throw SocketException("Socket is closed");
  if (fd_ >= 0) throw SocketException("already connected");
  std::string host = address.getNumericAddress().value_or(address.getHostString());
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  if (address.getNumericAddress()) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(address.getPort()).c_str(), &hints, &res);
  if (rc != 0 || !res) throw UnknownHostException(address.getHostString());
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(res, freeaddrinfo);
  // One address only, IPv4 preferred (as the platform does by default).
  for (addrinfo* a = res; a; a = a->ai_next)
    if (a->ai_family == AF_INET) {
      res = a;
      break;
    }

  int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, res->ai_protocol);
  if (fd < 0) throw SocketException(std::string("socket: ") + std::strerror(errno));
  auto end = endOfWait(timeoutMs, deadline_);
  if (passed(deadline_)) {
    ::close(fd);
    throw SocketTimeoutException("connect timed out");
  }
  if (::connect(fd, res->ai_addr, res->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      int e = errno;
      ::close(fd);
      throw connectFailure(e);
    }
    bool ready;
    try {
      ready = waitFor(fd, POLLOUT, end);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (!ready) {
      ::close(fd);
      throw SocketTimeoutException("connect timed out");
    }
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      ::close(fd);
      throw connectFailure(err);
    }
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  remote_ = InetSocketAddress::ofNumeric(numericOf(res->ai_addr, res->ai_addrlen), address.getPort(),
                                         address.getGivenHostName());
}

// As on the platform: once connected, a socket stays "connected" (and keeps its remote address) after close.
bool Socket::isConnected() const { return remote_.has_value(); }

bool Socket::isClosed() const { return closed_; }

void Socket::setSoTimeout(int timeoutMs) {
  if (timeoutMs < 0) throw IllegalArgumentException("timeout can't be negative");
  soTimeoutMs_ = timeoutMs;
}

int Socket::getSoTimeout() const { return soTimeoutMs_; }

void Socket::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
  deadline_ = deadline;
}

std::optional<InetSocketAddress> Socket::getRemoteSocketAddress() const { return remote_; }

int Socket::getPort() const { return isConnected() ? remote_->getPort() : 0; }

int Socket::getLocalPort() const {
  if (fd_ < 0) return -1;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  return portOf(ss);
}

std::size_t Socket::read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) throw SocketException("Socket is not connected");
  if (passed(deadline_)) throw SocketTimeoutException("Read timed out");
  auto end = endOfWait(soTimeoutMs_, deadline_);
  for (;;) {
    ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw SocketException(std::strerror(errno));
    if (!waitFor(fd_, POLLIN, end)) throw SocketTimeoutException("Read timed out");
  }
}

void Socket::writeAll(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw SocketException("Socket is not connected");
  if (passed(deadline_)) throw SocketTimeoutException("Write timed out");
  std::size_t done = 0;
  auto end = endOfWait(soTimeoutMs_, deadline_);
  while (done < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw SocketException(std::strerror(errno));
    if (!waitFor(fd_, POLLOUT, end)) throw SocketTimeoutException("Write timed out");
  }
}

void Socket::shutdownOutput() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Marks the socket closed even if it never connected. Resetting fd_ makes a second call, or the
// destructor, skip a descriptor number the system may have reused.
void Socket::close() {
  closed_ = true;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// The caller must close the returned descriptor, which is -1 if there was none. closed_ is left as
// it was, so isClosed() does not change.
int Socket::release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace tls::platform::net
