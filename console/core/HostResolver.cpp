#include "console/core/HostResolver.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace qh {

bool isDottedIPv4(const std::string& text) {
  in_addr addr{};
  return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

bool SystemHostResolver::resolves(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (res) freeaddrinfo(res);
  return rc == 0;
}

}  // namespace qh
