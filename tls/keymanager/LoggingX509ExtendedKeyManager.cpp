/*
 * Surrounds each call to the delegating base with debug entries: one before the call, and one
 * after it when something was found. The delegate's answer is returned unchanged. All four alias
 * operations arrive through choose, so one pair of helpers words the entries for client and
 * server, socket and engine. Longer texts are built only when debug logging is enabled.
 */
#include "tls/keymanager/LoggingX509ExtendedKeyManager.hpp"

#include <fmt/format.h>

#include "tls/platform/log/Logger.hpp"

namespace nl::morvane::ssl::keymanager {

using Base = DelegatingX509ExtendedKeyManager;

namespace {

tls::platform::log::Logger& logger() {
  // A local static is initialised on the first call, and the language makes that safe across
  // threads; later calls reuse the same reference.
  static tls::platform::log::Logger& instance =
      tls::platform::log::LoggerFactory::getLogger("nl.morvane.ssl.keymanager.LoggingX509ExtendedKeyManager");
  return instance;
}

// "[a, b]" from the elements' text forms.
template <class T, class ToText>
std::string listText(const std::vector<T>& elements, ToText toText) {
  std::string text = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The separator goes before every element but the first, so {"RSA", "EC"} gives "[RSA, EC]"
    // and an empty list gives "[]".
    if (i > 0) text += ", ";
    text += toText(elements[i]);
  }
  return text + "]";
}

std::string keyTypesText(const std::vector<std::string>& keyTypes) {
  return listText(keyTypes, [](const std::string& keyType) { return keyType; });
}

}  // namespace

LoggingX509ExtendedKeyManager::LoggingX509ExtendedKeyManager(std::shared_ptr<X509ExtendedKeyManager> keyManager)
    : DelegatingX509ExtendedKeyManager(std::move(keyManager)) {}

std::string LoggingX509ExtendedKeyManager::toString(ServerOrClient serverOrClient) {
  return serverOrClient == ServerOrClient::SERVER ? "server" : "client";
}

std::optional<std::string> LoggingX509ExtendedKeyManager::choose(const AliasChoice& choice) {
  ServerOrClient serverOrClient = choice.side == Side::SERVER ? ServerOrClient::SERVER : ServerOrClient::CLIENT;
  // Logged before the delegate is asked, so the attempt stays on record when the delegate throws;
  // in that case no second entry follows.
  logAttemptOfChoosingAlias(serverOrClient, choice.keyTypes, choice.issuers, choice.socket, choice.engine);
  std::optional<std::string> alias = Base::choose(choice);
  logAliasIfPresent(serverOrClient, alias, choice.keyTypes, choice.issuers, choice.socket, choice.engine);
  return alias;
}

std::vector<X509Certificate> LoggingX509ExtendedKeyManager::getCertificateChain(const std::string& alias) {
  logger().debug("Attempting to get the certificate chain for the alias: {}", alias);
  std::vector<X509Certificate> chain = Base::getCertificateChain(alias);
  // An empty chain counts as not found and leaves only the attempt entry. The level check avoids
  // turning every certificate into text for an entry that would be dropped.
  if (!chain.empty() && logger().isDebugEnabled()) {
    std::string chainText = listText(chain, [](const X509Certificate& certificate) { return certificate.toString(); });
    // The finished text is passed as an argument and not as the pattern, so braces inside an alias
    // or a certificate are not read as placeholders.
    logger().debug("{}", fmt::format("Found the certificate chain with a size of {} for the alias: {}. "
                                     "See below for the full chain:\n{}",
                                     chain.size(), alias, chainText));
  }
  return chain;
}

std::shared_ptr<const PrivateKey> LoggingX509ExtendedKeyManager::getPrivateKey(const std::string& alias) {
  logger().debug("Attempting to get the private key for the alias: {}", alias);
  std::shared_ptr<const PrivateKey> privateKey = Base::getPrivateKey(alias);
  // Only the alias is written, so the key itself must stay out of the arguments. No level check is
  // needed because no text is built beforehand.
  if (privateKey) logger().debug("Found a private key for the alias: {}", alias);
  return privateKey;
}

void LoggingX509ExtendedKeyManager::logAttemptOfChoosingAlias(ServerOrClient serverOrClient,
                                                              const std::vector<std::string>& keyTypes,
                                                              const std::vector<X500Principal>& issuers, Socket* socket,
                                                              SSLEngine* sslEngine) {
  if (!logger().isDebugEnabled()) return;
  // The pieces join without separators of their own. Key types RSA and EC with a socket and no
  // issuers give "Attempting to find a client alias for key types [RSA, EC], while also using the
  // Socket."
  logger().debug("{}", fmt::format("Attempting to find a {} alias for key types {}{}.{}", toString(serverOrClient),
                                   keyTypesText(keyTypes), getClassNameLogMessage(socket, sslEngine),
                                   getIssuersLogMessage(issuers)));
}

void LoggingX509ExtendedKeyManager::logAliasIfPresent(ServerOrClient serverOrClient,
                                                      const std::optional<std::string>& alias,
                                                      const std::vector<std::string>& keyTypes,
                                                      const std::vector<X500Principal>& issuers, Socket* socket,
                                                      SSLEngine* sslEngine) {
  // An alias that is present but empty is still logged, as "[]"; only an absent one is passed
  // over.
  if (!alias || !logger().isDebugEnabled()) return;
  logger().debug("{}", fmt::format("Found the following {} aliases [{}] for key types {}{}.{}",
                                   toString(serverOrClient), *alias, keyTypesText(keyTypes),
                                   getClassNameLogMessage(socket, sslEngine), getIssuersLogMessage(issuers)));
}

std::string LoggingX509ExtendedKeyManager::getIssuersLogMessage(const std::vector<X500Principal>& issuers) {
  // With no issuers the entry ends at its full stop; otherwise the leading space below separates
  // the new sentence from that full stop.
  if (issuers.empty()) return "";
  return " See below for list of the issuers:\n" +
         listText(issuers, [](const X500Principal& issuer) { return issuer.toString(); });
}

// The text starts with a comma because it follows the key-type list directly; with neither peer
// object it adds nothing.
std::string LoggingX509ExtendedKeyManager::getClassNameLogMessage(Socket* socket, SSLEngine* sslEngine) {
  std::optional<std::string> classname = getClassnameOfEitherOrOther(socket, sslEngine);
  return classname ? ", while also using the " + *classname : "";
}

// Gives a fixed word for the kind of peer, not its runtime class. A choice carries at most one of
// the two pointers, so testing the socket first decides nothing for calls from choose.
std::optional<std::string> LoggingX509ExtendedKeyManager::getClassnameOfEitherOrOther(Socket* socket,
                                                                                      SSLEngine* sslEngine) {
  if (socket != nullptr) return "Socket";
  if (sslEngine != nullptr) return "SSLEngine";
  return std::nullopt;
}

}  // namespace nl::morvane::ssl::keymanager
