#pragma once

// Name check of "Verbinden": a dotted IPv4 address, or a host name that
// resolves through the hosts file or DNS.

#include <string>

namespace qh {

bool isDottedIPv4(const std::string& text);

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  virtual bool resolves(const std::string& name) = 0;
};

// getaddrinfo().
class SystemHostResolver : public HostResolver {
 public:
  bool resolves(const std::string& name) override;
};

}  // namespace qh
