#include "tls/trustmanager/LoggingX509ExtendedTrustManager.hpp"

#include <fmt/format.h>

#include "tls/platform/log/Logger.hpp"
#include "tls/util/internal/HostUtils.hpp"

namespace nl::morvane::ssl::trustmanager {

using Base = DelegatingX509ExtendedTrustManager;
using util::internal::HostUtils;

namespace {

// Looked up on first use and kept in a function-local static, whose initialisation the language
// makes thread-safe.
tls::platform::log::Logger& logger() {
  static tls::platform::log::Logger& instance =
      tls::platform::log::LoggerFactory::getLogger("nl.morvane.ssl.trustmanager.LoggingX509ExtendedTrustManager");
  return instance;
}

// Control characters in a peer's host name or the auth type would start or overwrite log lines;
// they are shown as \xHH. The certificates' own rendering escapes its values already.
std::string escapeControls(const std::string& text) {
  std::string out;
  // A starting size only: an escaped character grows from one byte to four, so the string may
  // still reallocate.
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
    // controls. As unsigned, the UTF-8 byte 0xC3 is 195 and is copied unchanged.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      // Two upper-case digits with a leading zero: a line feed, value 10, becomes the four
      // characters \x0A.
      out += fmt::format("\\x{:02X}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string LoggingX509ExtendedTrustManager::toString(CounterParty counterParty) {
  return counterParty == CounterParty::SERVER ? "server" : "client";
}

LoggingX509ExtendedTrustManager::LoggingX509ExtendedTrustManager(std::shared_ptr<X509ExtendedTrustManager> trustManager)
    : DelegatingX509ExtendedTrustManager(std::move(trustManager)) {}

void LoggingX509ExtendedTrustManager::check(const TrustCheck& trustCheck) {
  CounterParty counterParty = trustCheck.side == Side::CLIENT ? CounterParty::CLIENT : CounterParty::SERVER;
  logCertificate(counterParty, trustCheck.chain, trustCheck.authType, trustCheck.socket, trustCheck.engine);
  Base::check(trustCheck);
}

void LoggingX509ExtendedTrustManager::logCertificate(CounterParty counterParty, const Chain& chain,
                                                     const std::string& authType, Socket* socket,
                                                     SSLEngine* sslEngine) {
  if (!logger().isDebugEnabled()) return;  // rendering a whole chain is not free

  std::string certificates = "[";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) certificates += ", ";
    certificates += chain[i].toString();
  }
  certificates += "]";

  std::optional<std::string> classname = getClassnameOfEitherOrOther(socket, sslEngine);
  std::string classnameLogMessage = classname ? ", while also using the " + *classname : "";
  std::optional<std::string> hostAndPort = getHostAndPortOfEitherOrOther(socket, sslEngine);
  std::string hostAndPortLogMessage = hostAndPort ? "[" + *hostAndPort + "]" : "";
  std::string party = toString(counterParty);

  logger().debug("{}", fmt::format("Validating the certificate chain of the {}{} with authentication type {}{}. "
                                   "See below for the full chain of the {}:\n{}",
                                   party, escapeControls(hostAndPortLogMessage), escapeControls(authType),
                                   classnameLogMessage, party, certificates));
}

// The engine is tried first here, whereas getClassnameOfEitherOrOther tries the socket first. The
// difference would show only if both were given, which the callers above never do.
std::optional<std::string> LoggingX509ExtendedTrustManager::getHostAndPortOfEitherOrOther(Socket* socket,
                                                                                          SSLEngine* sslEngine) {
  std::optional<HostUtils::HostAndPort> hostAndPort;
  if (sslEngine != nullptr) {
    hostAndPort = HostUtils::extractHostAndPort(*sslEngine);
  } else if (socket != nullptr) {
    hostAndPort = HostUtils::extractHostAndPort(*socket);
  }
  if (!hostAndPort) return std::nullopt;
  // A missing host is written as the word null, so port 8443 without a host gives "null:8443".
  return hostAndPort->host.value_or("null") + ":" + std::to_string(hostAndPort->port);
}

// Returns fixed names for the two kinds, not the runtime type of the object.
std::optional<std::string> LoggingX509ExtendedTrustManager::getClassnameOfEitherOrOther(Socket* socket,
                                                                                        SSLEngine* sslEngine) {
  if (socket != nullptr) return "Socket";
  if (sslEngine != nullptr) return "SSLEngine";
  return std::nullopt;
}

}  // namespace nl::morvane::ssl::trustmanager
