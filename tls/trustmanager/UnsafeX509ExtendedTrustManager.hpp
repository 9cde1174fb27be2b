#pragma once

#include <memory>
#include <vector>

#include "tls/trustmanager/ForwardingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Accepts every chain without looking at it. One shared instance in the process; it is used only
// where the caller asks for it by name (never as a fallback).
class UnsafeX509ExtendedTrustManager final : public ForwardingX509ExtendedTrustManager {
 public:
  static const std::shared_ptr<UnsafeX509ExtendedTrustManager>& getInstance();

  std::vector<X509Certificate> getAcceptedIssuers() const override;

 protected:
  void check(const TrustCheck& trustCheck) override;

 private:
  UnsafeX509ExtendedTrustManager() = default;
};

}  // namespace nl::morvane::ssl::trustmanager
