/*
 * Sends requests through a real tinyproxy process to a loopback HTTP server, first in the clear
 * and then through a CONNECT tunnel carrying TLS. The origin's own counters and recorded requests
 * show what passed the proxy, so the order of the steps matters to the counts.
 */
#include "Clients.hpp"
#include "testing/Tinyproxy.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace fixtures;

TEST(Tinyproxy, ForwardsAndTunnelsToLoopbackServersWithBasicAuth) {
    if (!Tinyproxy::available()) GTEST_SKIP() << "tinyproxy is not installed";
    Pki pki;
    HttpServer origin({.tls = TlsIdentity{pki.chain(pki.leaf("localhost"))}});
    origin.route("/x", HttpAnswer::ok("payload", "text/plain"));
    Tinyproxy proxy({.basic = ProxyCredentials{"user", "secret"}});
    std::string get = "GET " + origin.url("/x") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";

    std::string denied = testclient::exchange(proxy.port(), get + "\r\n");
    EXPECT_EQ(denied.substr(0, 12), "HTTP/1.0 407") << denied;
    // Checked before the authorised request, which would itself raise the count.
    EXPECT_EQ(origin.connectionCount(), 0);
    // The token is the Base64 form of "user:secret", the credentials the proxy was started with.
    std::string ok = testclient::exchange(proxy.port(), get + "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    EXPECT_NE(ok.find(" 200 "), std::string::npos) << ok;
    EXPECT_NE(ok.find("payload"), std::string::npos);
    ASSERT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests()[0].path, "/x");
    // The credentials are meant for the proxy alone and must not travel on to the origin.
    EXPECT_FALSE(origin.requests()[0].header("Proxy-Authorization").has_value());

    int fd = testclient::connectTcp(proxy.port());
    ASSERT_TRUE(testclient::sendAll(fd, "CONNECT " + std::string("127.0.0.1:") + std::to_string(origin.tlsPort()) +
                                            " HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"));
    // The head is read one byte at a time so that nothing after the blank line is taken from the
    // socket; later bytes belong to the TLS handshake on the same descriptor.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    ASSERT_NE(head.find(" 200 "), std::string::npos) << head << proxy.log();
    testclient::TlsClient tls(fd, {.sni = "localhost"});
    ASSERT_TRUE(tls.ok()) << tls.error();
    ASSERT_TRUE(tls.write("GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    EXPECT_NE(tls.readAll().value_or("").find("payload"), std::string::npos);
    EXPECT_EQ(origin.tlsConnectionCount(), 1);
}
