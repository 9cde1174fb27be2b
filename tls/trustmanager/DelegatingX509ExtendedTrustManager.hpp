/*
 * Completes the forwarding base for extended delegates, so that a subclass overrides just the
 * operations it changes and reaches the delegate through this class for the rest.
 */
#pragma once

#include "tls/trustmanager/DelegatingTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Forwards all seven operations, with every argument unchanged, to an extended delegate.
class DelegatingX509ExtendedTrustManager : public DelegatingTrustManager<X509ExtendedTrustManager> {
 public:
  explicit DelegatingX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager);

  using DelegatingTrustManager::checkClientTrusted;
  using DelegatingTrustManager::checkServerTrusted;
  // Declaring these overloads would hide the inherited two-argument ones of the same name; the
  // using lines above keep both forms callable.
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
};

}  // namespace nl::morvane::ssl::trustmanager
