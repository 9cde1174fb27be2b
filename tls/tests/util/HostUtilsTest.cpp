/*
 * Checks which host and port are obtained from the peer of a socket or an engine, over loopback
 * connections and fake engines. A name attached to the address is preferred to a lookup, and a
 * peer that is not known gives no host and port -1.
 */
#include "tls/util/internal/HostUtils.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "testing/Ports.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"

using nl::morvane::ssl::util::internal::HostUtils;
using tls::platform::net::InetSocketAddress;
using tls::platform::net::Socket;

namespace {

TEST(HostUtilsTest, ConnectedSocketGivesRemoteHostAndPort) {
  fixtures::SilentListener listener;
  Socket socket;
  socket.connect(InetSocketAddress("127.0.0.1", listener.port()), 5000);
  auto hostAndPort = HostUtils::extractHostAndPort(socket);
  EXPECT_EQ(hostAndPort.port, listener.port());
  // A literal carries no name: the name service is asked, and the numeric text stands in without one.
  ASSERT_TRUE(hostAndPort.host.has_value());
  EXPECT_TRUE(*hostAndPort.host == "localhost" || *hostAndPort.host == "127.0.0.1") << *hostAndPort.host;
}

TEST(HostUtilsTest, TheNameTheAddressWasCreatedWithWins) {
  fixtures::SilentListener listener;
  Socket plain;
  plain.connect(InetSocketAddress("127.0.0.1", listener.port()), 5000);
  // Hands the open connection to a second socket whose address carries a name as well as the
  // numeric text. The result must use that name, not 127.0.0.1.
  Socket adopted(plain.release(), InetSocketAddress::ofNumeric("127.0.0.1", listener.port(), "shop.example.test"));
  EXPECT_EQ(HostUtils::extractHostAndPort(adopted),
            (HostUtils::HostAndPort{"shop.example.test", listener.port()}));
}

TEST(HostUtilsTest, UnconnectedSocketAndEngines) {
  Socket unconnected;
  EXPECT_EQ(HostUtils::extractHostAndPort(unconnected), (HostUtils::HostAndPort{std::nullopt, -1}));
  EXPECT_EQ(HostUtils::extractHostAndPort(tmtest::FakeEngine("peer.example.test", 8443)),
            (HostUtils::HostAndPort{"peer.example.test", 8443}));
  // An engine without peer details gives the same pair as an unconnected socket.
  EXPECT_EQ(HostUtils::extractHostAndPort(tmtest::FakeEngine(std::nullopt, -1)),
            (HostUtils::HostAndPort{std::nullopt, -1}));
}

}  // namespace
