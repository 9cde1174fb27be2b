#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tls/model/TrustManagerParameters.hpp"
#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"
#include "tls/trustmanager/TrustManagerRunnable.hpp"

namespace nl::morvane::ssl::trustmanager {

// Lets a test trust a chain on its own before the delegate is asked; the delegate decides when the
// test says no. With the concealment flag set it reports no accepted issuers.
class EnhanceableX509ExtendedTrustManager : public DelegatingX509ExtendedTrustManager {
 public:
  using TrustManagerParametersPredicate = std::function<bool(const model::TrustManagerParameters&)>;

  // An empty predicate never trusts a chain by itself.
  EnhanceableX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager,
                                      TrustManagerParametersPredicate trustManagerParametersPredicate,
                                      bool shouldConcealTrustedCertificates);

  void checkClientTrusted(const Chain& chain, const std::string& authType) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType) override;
  std::vector<X509Certificate> getAcceptedIssuers() const override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkClientTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, Socket* socket) override;
  void checkServerTrusted(const Chain& chain, const std::string& authType, SSLEngine* engine) override;

 private:
  void checkTrusted(const TrustManagerRunnable& forward, const Chain& chain, const std::string& authType,
                    Socket* socket, SSLEngine* engine) const;

  TrustManagerParametersPredicate trustManagerParametersPredicate;
  bool shouldConcealTrustedCertificates;
};

}  // namespace nl::morvane::ssl::trustmanager
