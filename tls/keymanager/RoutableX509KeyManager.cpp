/*
 * Works out which alias the identity route prefers for a peer, then puts the question to the inner
 * managers through extractInnerField with a test that accepts either just that alias or any
 * present one.
 */
#include "tls/keymanager/RoutableX509KeyManager.hpp"

#include <algorithm>

namespace nl::morvane::ssl::keymanager {

namespace {

bool hostContains(const RouteAddress& address, const std::string& name) {
  // The route's host is searched for the name, not the reverse: a route host "db.internal" matches
  // the name "db", while a route host "db" does not match "db.internal".
  return address.host && address.host->find(name) != std::string::npos;
}

}  // namespace

std::optional<std::string> RoutableX509KeyManager::chooseAlias(
    const std::function<std::optional<std::string>()>& preferredAliasProducer, const AliasQuestion& question) const {
  std::optional<std::string> preferredAlias = preferredAliasProducer();
  if (preferredAlias) {
    // An inner manager that answers with no alias fails this test too, since an absent value never
    // equals a present one.
    return extractInnerField(question,
                             [&](const std::optional<std::string>& alias) { return alias == preferredAlias; });
  }
  return extractInnerField(question, isAliasPresent);
}

std::optional<std::string> RoutableX509KeyManager::getPreferredClientAlias(const std::optional<std::string>& host,
                                                                           int port) const {
  if (!host) return std::nullopt;
  for (const auto& [alias, addresses] : getIdentityRoute()) {
    bool hostMatches = std::any_of(addresses.begin(), addresses.end(),
                                   [&](const RouteAddress& address) { return hostContains(address, *host); });
    if (!hostMatches) continue;
    // Tested over all addresses again: a route with alpha:8443 and beta:9443 applies to host alpha
    // on port 9443. An address without a port holds -1 and so matches only a peer port of -1.
    bool portMatches = std::any_of(addresses.begin(), addresses.end(),
                                   [&](const RouteAddress& address) { return address.port == port; });
    if (portMatches) return alias;
  }
  return std::nullopt;
}

std::optional<std::string> RoutableX509KeyManager::getPreferredServerAlias(
    const std::set<std::string>& hostNames) const {
  // Routes form the outer loop, so alias order decides: if one requested name matches route "a"
  // and another matches route "b", "a" wins.
  for (const auto& [alias, addresses] : getIdentityRoute()) {
    for (const auto& address : addresses) {
      for (const auto& name : hostNames) {
        if (hostContains(address, name)) return alias;
      }
    }
  }
  return std::nullopt;
}

bool RoutableX509KeyManager::containsInetSocketAddress(Socket* socket) {
  return socket != nullptr && socket->getRemoteSocketAddress().has_value();
}

}  // namespace nl::morvane::ssl::keymanager
