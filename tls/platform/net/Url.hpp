#pragma once
// Addresses for connections. Only what can safely go into a request line is accepted: the host is
// a DNS name, IPv4 or [IPv6] literal, and the path and query hold only URI characters and %XX
// escapes (no controls, spaces or escaped line breaks), so nothing from a certificate or a user
// can change what is sent.
#include <optional>
#include <string>

namespace tls::platform::net {

class Url {
 public:
  // MalformedURLException("no protocol: <text>"), ("unknown protocol: <scheme>") and others.
  static Url parse(const std::string& text);

  const std::string& getProtocol() const noexcept { return protocol_; }  // lower case
  const std::string& getHost() const noexcept { return host_; }          // IPv6 without brackets
  int getPort() const noexcept { return port_; }                        // -1 when none given
  int getDefaultPort() const noexcept;                                   // 443, 80 or -1
  int getEffectivePort() const noexcept { return port_ >= 0 ? port_ : getDefaultPort(); }
  // Path and query as they go into a request line ("/" when the path is empty).
  const std::string& getFile() const noexcept { return file_; }
  const std::optional<std::string>& getUserInfo() const noexcept { return userInfo_; }
  // "host" or "host:port" (brackets around IPv6), as for a Host header.
  std::string getAuthority() const;
  const std::string& toString() const noexcept { return text_; }
  // Resolves a Location value against this address.
  Url resolve(const std::string& reference) const;

 private:
  std::string text_;
  std::string protocol_;
  std::string host_;
  int port_ = -1;
  std::string file_;
  std::optional<std::string> userInfo_;
};

}  // namespace tls::platform::net
