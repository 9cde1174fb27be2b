#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/keymanager/DelegatingX509ExtendedKeyManager.hpp"

namespace nl::morvane::ssl::keymanager {

// Writes a debug entry before every operation of its delegate and one after it when the delegate
// found something: the aliases, key types, issuers and chains, never the private key.
class LoggingX509ExtendedKeyManager : public DelegatingX509ExtendedKeyManager {
 public:
  explicit LoggingX509ExtendedKeyManager(std::shared_ptr<X509ExtendedKeyManager> keyManager);

  std::vector<X509Certificate> getCertificateChain(const std::string& alias) override;
  std::shared_ptr<const PrivateKey> getPrivateKey(const std::string& alias) override;

 protected:
  std::optional<std::string> choose(const AliasChoice& choice) override;

 private:
  enum class ServerOrClient { SERVER, CLIENT };
  // "server" or "client".
  static std::string toString(ServerOrClient serverOrClient);

  static void logAttemptOfChoosingAlias(ServerOrClient serverOrClient, const std::vector<std::string>& keyTypes,
                                        const std::vector<X500Principal>& issuers, Socket* socket,
                                        SSLEngine* sslEngine);
  static void logAliasIfPresent(ServerOrClient serverOrClient, const std::optional<std::string>& alias,
                                const std::vector<std::string>& keyTypes, const std::vector<X500Principal>& issuers,
                                Socket* socket, SSLEngine* sslEngine);
  // Empty, or " See below for list of the issuers:" with the issuers on the next line.
  static std::string getIssuersLogMessage(const std::vector<X500Principal>& issuers);
  // Empty, or ", while also using the " with the kind of peer object.
  static std::string getClassNameLogMessage(Socket* socket, SSLEngine* sslEngine);
  static std::optional<std::string> getClassnameOfEitherOrOther(Socket* socket, SSLEngine* sslEngine);
};

}  // namespace nl::morvane::ssl::keymanager
