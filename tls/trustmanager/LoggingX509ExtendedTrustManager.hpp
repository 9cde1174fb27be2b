#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tls/trustmanager/DelegatingX509ExtendedTrustManager.hpp"

namespace nl::morvane::ssl::trustmanager {

// Writes one debug entry per trust check (counter party, host and port, authentication type, kind of
// connection object, the whole chain) before the delegate decides.
class LoggingX509ExtendedTrustManager : public DelegatingX509ExtendedTrustManager {
 public:
  enum class CounterParty { SERVER, CLIENT };
  // "server" or "client".
  static std::string toString(CounterParty counterParty);

  explicit LoggingX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager);

 protected:
  void check(const TrustCheck& trustCheck) override;

 private:
  static void logCertificate(CounterParty counterParty, const Chain& chain, const std::string& authType, Socket* socket,
                             SSLEngine* sslEngine);
  static std::optional<std::string> getHostAndPortOfEitherOrOther(Socket* socket, SSLEngine* sslEngine);
  static std::optional<std::string> getClassnameOfEitherOrOther(Socket* socket, SSLEngine* sslEngine);
};

}  // namespace nl::morvane::ssl::trustmanager
