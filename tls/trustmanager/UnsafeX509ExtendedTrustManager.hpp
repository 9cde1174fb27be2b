#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::trustmanager {

// Accepts every chain without looking at it. One shared instance in the process; it is used only
// where the caller asks for it by name (never as a fallback).
class UnsafeX509ExtendedTrustManager final : public X509ExtendedTrustManager {
 public:
  static const std::shared_ptr<UnsafeX509ExtendedTrustManager>& getInstance();

  void checkClientTrusted(const Chain& chain, const std::string& authType) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType) override;
  std::vector<X509Certificate> getAcceptedIssuers() const override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;

 private:
  UnsafeX509ExtendedTrustManager() = default;
};

}  // namespace nl::morvane::ssl::trustmanager
