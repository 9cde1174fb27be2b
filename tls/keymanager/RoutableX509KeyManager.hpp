#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "tls/keymanager/CombinableX509KeyManager.hpp"
#include "tls/platform/ssl/SSLSession.hpp"
#include "tls/util/internal/HostUtils.hpp"

namespace nl::morvane::ssl::keymanager {

// A combinable key manager with an identity route: when a route applies to a connection, only the
// route's alias is acceptable. Client side, a route applies when one of its address hosts contains
// the peer's host name and one of its addresses has the peer's port; server side, when one of its
// address hosts contains a server name that the client requested. The peer is a socket or an engine.
class RoutableX509KeyManager : public CombinableX509KeyManager {
 public:
  using AliasQuestion = std::function<std::optional<std::string>(X509ExtendedKeyManager&)>;
  using HostAndPort = util::internal::HostUtils::HostAndPort;
  template <class PeerType>
  using PeerTest = std::function<bool(PeerType*)>;
  template <class PeerType>
  using HostAndPortExtractor = std::function<HostAndPort(PeerType&)>;
  template <class PeerType>
  using SessionExtractor = std::function<std::shared_ptr<tls::platform::ssl::SSLSession>(PeerType&)>;

  // The presence test for alias answers: an empty text counts as an alias.
  static bool isAliasPresent(const std::optional<std::string>& alias) { return alias.has_value(); }

  virtual const IdentityRoute& getIdentityRoute() const = 0;

  template <class PeerType>
  std::optional<std::string> chooseClientAlias(PeerType* peer, const PeerTest<std::type_identity_t<PeerType>>& peerTest,
                                               const HostAndPortExtractor<std::type_identity_t<PeerType>>& extractor,
                                               const AliasQuestion& question) const {
    return chooseAlias([&] { return getPreferredClientAlias(peer, peerTest, extractor); }, question);
  }

  template <class PeerType>
  std::optional<std::string> chooseServerAlias(PeerType* peer, const PeerTest<std::type_identity_t<PeerType>>& peerTest,
                                               const SessionExtractor<std::type_identity_t<PeerType>>& extractor,
                                               const AliasQuestion& question) const {
    return chooseAlias([&] { return getPreferredServerAlias(peer, peerTest, extractor); }, question);
  }

  // The producer runs once, before any inner manager is asked. A preferred alias is returned only
  // when an inner manager chooses exactly it (no fallback to another alias); without one, the first
  // alias that any inner manager chooses.
  std::optional<std::string> chooseAlias(const std::function<std::optional<std::string>()>& preferredAliasProducer,
                                         const AliasQuestion& question) const;

  // Without routes the peer is not looked at (no name look-up for a socket).
  template <class PeerType>
  std::optional<std::string> getPreferredClientAlias(
      PeerType* peer, const PeerTest<std::type_identity_t<PeerType>>& peerTest,
      const HostAndPortExtractor<std::type_identity_t<PeerType>>& extractor) const {
    if (getIdentityRoute().empty() || !peerTest(peer)) return std::nullopt;
    HostAndPort hostAndPort = extractor(*peer);
    return getPreferredClientAlias(hostAndPort.host, hostAndPort.port);
  }

  // The first route (in alias order) with an address host that contains the host (case-sensitive)
  // and an address with the port; the two need not be one address. An absent host matches none.
  std::optional<std::string> getPreferredClientAlias(const std::optional<std::string>& host, int port) const;

  template <class PeerType>
  std::optional<std::string> getPreferredServerAlias(
      PeerType* peer, const PeerTest<std::type_identity_t<PeerType>>& peerTest,
      const SessionExtractor<std::type_identity_t<PeerType>>& extractor) const {
    if (getIdentityRoute().empty() || !peerTest(peer)) return std::nullopt;
    std::shared_ptr<tls::platform::ssl::SSLSession> session = extractor(*peer);
    if (!session) return std::nullopt;
    std::vector<std::string> requested = session->getRequestedServerNames();
    return getPreferredServerAlias(std::set<std::string>(requested.begin(), requested.end()));
  }

  // The first route (in alias order) with an address host that contains one of the names
  // (case-sensitive); ports play no part. No names: absent.
  std::optional<std::string> getPreferredServerAlias(const std::set<std::string>& hostNames) const;

  // True when the socket has a remote address (it is or was connected); false for null.
  static bool containsInetSocketAddress(Socket* socket);
};

}  // namespace nl::morvane::ssl::keymanager
