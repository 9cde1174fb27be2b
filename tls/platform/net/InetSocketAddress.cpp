#include "tls/platform/net/InetSocketAddress.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tls/platform/core/Exceptions.hpp"

namespace tls::platform::net {

namespace {

std::string stripBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

InetSocketAddress::InetSocketAddress(std::string host, int port) : port_(port) {
  if (port < 0 || port > 65535) throw IllegalArgumentException("port out of range:" + std::to_string(port));
  if (isIpLiteral(host))
    numeric_ = stripBrackets(host);
  else
    hostName_ = std::move(host);
}

InetSocketAddress InetSocketAddress::ofNumeric(std::string numericAddress, int port,
                                               std::optional<std::string> hostName) {
  InetSocketAddress a;
  a.numeric_ = stripBrackets(numericAddress);
  a.port_ = port;
  a.hostName_ = std::move(hostName);
  return a;
}

bool InetSocketAddress::isIpLiteral(const std::string& host) {
  std::string h = stripBrackets(host);
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

std::string InetSocketAddress::getHostName() const {
  if (hostName_) return *hostName_;
  if (!numeric_) return {};
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (inet_pton(AF_INET, numeric_->c_str(), &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr) == 1) {
    ss.ss_family = AF_INET;
    len = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, numeric_->c_str(), &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr) == 1) {
    ss.ss_family = AF_INET6;
    len = sizeof(sockaddr_in6);
  } else {
    return *numeric_;
  }
  char buf[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, buf, sizeof buf, nullptr, 0, NI_NAMEREQD) == 0) return buf;
  return *numeric_;
}

std::string InetSocketAddress::getHostString() const {
  if (hostName_) return *hostName_;
  return numeric_.value_or(std::string());
}

std::string InetSocketAddress::toString() const {
  std::string h = getHostString();
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return h + ":" + std::to_string(port_);
}

}  // namespace tls::platform::net
