#pragma once
// TLS settings of a socket: cipher suites (IANA names), protocols ("TLSv1.3", "TLSv1.2", ...)
// and the client-authentication flags. Absent arrays differ from empty ones.
#include <optional>
#include <string>
#include <vector>

namespace tls::platform::ssl {

class SSLParameters {
 public:
  SSLParameters() = default;
  SSLParameters(std::vector<std::string> cipherSuites) : cipherSuites_(std::move(cipherSuites)) {}
  SSLParameters(std::vector<std::string> cipherSuites, std::vector<std::string> protocols)
      : cipherSuites_(std::move(cipherSuites)), protocols_(std::move(protocols)) {}

  const std::optional<std::vector<std::string>>& getCipherSuites() const noexcept { return cipherSuites_; }
  void setCipherSuites(std::optional<std::vector<std::string>> suites) { cipherSuites_ = std::move(suites); }
  const std::optional<std::vector<std::string>>& getProtocols() const noexcept { return protocols_; }
  void setProtocols(std::optional<std::vector<std::string>> protocols) { protocols_ = std::move(protocols); }

  bool getNeedClientAuth() const noexcept { return needClientAuth_; }
  bool getWantClientAuth() const noexcept { return wantClientAuth_; }
  // Each setter clears the other flag.
  void setNeedClientAuth(bool need) {
    needClientAuth_ = need;
    wantClientAuth_ = false;
  }
  void setWantClientAuth(bool want) {
    wantClientAuth_ = want;
    needClientAuth_ = false;
  }

  bool operator==(const SSLParameters&) const = default;

 private:
  std::optional<std::vector<std::string>> cipherSuites_;
  std::optional<std::vector<std::string>> protocols_;
  bool needClientAuth_ = false;
  bool wantClientAuth_ = false;
};

}  // namespace tls::platform::ssl
