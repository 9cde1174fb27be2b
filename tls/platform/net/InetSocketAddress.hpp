#pragma once
// A host (name and/or numeric address) and a port.
#include <optional>
#include <string>

namespace tls::platform::net {

class InetSocketAddress {
 public:
  // A name or literal as given; nothing is resolved.
  InetSocketAddress(std::string host, int port);
  // A numeric address with an optional name it was created with.
  static InetSocketAddress ofNumeric(std::string numericAddress, int port, std::optional<std::string> hostName = {});

  // The name the address was created with, if any (a literal given as host counts as no name).
  const std::optional<std::string>& getGivenHostName() const noexcept { return hostName_; }
  // The numeric address, when known.
  const std::optional<std::string>& getNumericAddress() const noexcept { return numeric_; }
  // The given name; else a reverse look-up of the numeric address; else its numeric text.
  std::string getHostName() const;
  // The given name, else the numeric text; never looks anything up.
  std::string getHostString() const;
  int getPort() const noexcept { return port_; }
  bool isUnresolved() const noexcept { return !numeric_.has_value(); }
  // "host:port" (IPv6 literals in brackets).
  std::string toString() const;

  // True when the text is an IPv4 or IPv6 literal (IPv6 with or without brackets).
  static bool isIpLiteral(const std::string& host);

 private:
  InetSocketAddress() = default;
  std::optional<std::string> hostName_;
  std::optional<std::string> numeric_;
  int port_ = 0;
};

}  // namespace tls::platform::net
