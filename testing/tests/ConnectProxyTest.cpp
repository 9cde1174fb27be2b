/*
 * Tests the proxy fixture from both ends. Each test gets a fresh origin server with a plain and a
 * TLS listener, starts its own proxy, usually maps a host name to one of those ports, and sends
 * requests through a raw socket, TlsClient or curl. The checks compare the client's answer with
 * the proxy's log and with what reached the origin, so a wrong route, a leaked header or an
 * unwanted upstream connection shows up even when the answer looks right.
 */
#include "Clients.hpp"
#include "testing/ConnectProxy.hpp"
#include "testing/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fixtures;
using testclient::exchange;

namespace {

// Builds a Basic credentials value in Base64: three bytes form 24 bits, which are cut into four
// 6-bit table indexes. For u:p the indexes are 29, 19, 41 and 48, giving dTpw.
std::string basic(const std::string& userPass) {
    static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for strings shorter than two
    // bytes.
    for (; i + 2 < userPass.size(); i += 3) {
        // The casts matter for bytes above 127, such as those of ö: a negative char would set all
        // the higher bits of v.
        unsigned v = (unsigned char)userPass[i] << 16 | (unsigned char)userPass[i + 1] << 8 | (unsigned char)userPass[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += tbl[(v >> s) & 63];
    }
    // One byte is left over: user:wrong has ten bytes, so after three groups the final g becomes
    // Zw==.
    if (i + 1 == userPass.size()) {
        unsigned v = (unsigned char)userPass[i] << 16;
        out += std::string{tbl[v >> 18], tbl[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == userPass.size()) {
        unsigned v = (unsigned char)userPass[i] << 16 | (unsigned char)userPass[i + 1] << 8;
        out += std::string{tbl[v >> 18], tbl[(v >> 12) & 63], tbl[(v >> 6) & 63], '='};
    }
    return "Basic " + out;
}

// The code follows the nine characters of "HTTP/1.1 ", so 12 bytes are needed. Anything shorter,
// such as an empty answer, gives 0 and fails a status check without throwing.
int statusOf(const std::string& raw) { return raw.size() >= 12 ? std::stoi(raw.substr(9, 3)) : 0; }

// The order of the members matters: pki issues the leaf, and the origin takes its chain from both.
// GoogleTest builds a new fixture for each test, so the origin's counts start at zero.
struct ProxyTest : ::testing::Test {
    Pki pki;
    Cert leaf = pki.leaf("shop.example.test");
    HttpServer origin{HttpServerOptions{.tls = TlsIdentity{pki.chain(leaf)}}};
    void SetUp() override { origin.route("/x", HttpAnswer::ok("payload", "text/plain")); }
};

}  // namespace

TEST_F(ProxyTest, ConnectTunnelsToTheMappedTlsListener) {
    ConnectProxy proxy;
    proxy.map("shop.example.test:443", origin.tlsPort());
    int fd = testclient::connectTcp(proxy.port());
    ASSERT_TRUE(testclient::sendAll(fd, "CONNECT shop.example.test:443 HTTP/1.1\r\nHost: shop.example.test:443\r\n\r\n"));
    // Read exactly the proxy's head; the TLS bytes come after it.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    ASSERT_EQ(head, "HTTP/1.1 200 Connection established\r\n\r\n");
    // The TLS client takes over the descriptor and closes it, so this test must not close it
    // itself.
    testclient::TlsClient tls(fd, {.sni = "shop.example.test"});
    ASSERT_TRUE(tls.ok()) << tls.error();
    // Receiving the origin's own leaf shows that the handshake ran through the tunnel and did not
    // end at the proxy.
    EXPECT_EQ(tls.peerChain()[0], leaf.der());
    ASSERT_TRUE(tls.write("GET /x HTTP/1.1\r\nHost: shop.example.test\r\n\r\n"));
    // On a time-out the text becomes empty, so the next check fails with status 0 instead of an
    // exception.
    std::string answer = tls.readAll().value_or("");
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_NE(answer.find("\r\n\r\npayload"), std::string::npos);

    auto p = proxy.requests();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].requestLine, "CONNECT shop.example.test:443 HTTP/1.1");
    EXPECT_EQ(p[0].host, "shop.example.test");
    EXPECT_EQ(p[0].port, 443);
    EXPECT_EQ(p[0].status, 200);
    // The log keeps the requested port, 443, apart from the mapped one that was really dialled.
    EXPECT_EQ(p[0].upstreamPort, origin.tlsPort());
    EXPECT_EQ(proxy.connectCount(), 1);
    auto o = origin.requests();
    ASSERT_EQ(o.size(), 1u);
    EXPECT_TRUE(o[0].tls);
    EXPECT_EQ(o[0].sni, "shop.example.test");
    EXPECT_EQ(o[0].requestLine, "GET /x HTTP/1.1");
}

TEST_F(ProxyTest, BasicAuthGives407ThenForwardsAbsoluteFormWithoutProxyCredentials) {
    // The password holds a colon, a space and a non-ASCII letter, so the proxy must split the pair
    // at the first colon only and compare raw bytes.
    ConnectProxy proxy({.basic = ProxyCredentials{"user", "pa:ss wörd"}, .realm = "fixture realm"});
    proxy.map("shop.example.test", origin.port());   // any port of that name
    // Has no closing blank line, so that each request below can add its own header before ending
    // the head.
    const std::string get = "GET http://shop.example.test:8080/x?q=1 HTTP/1.1\r\nHost: shop.example.test:8080\r\n";
    std::string missing = exchange(proxy.port(), get + "Proxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(statusOf(missing), 407);
    EXPECT_NE(missing.find("\r\nProxy-Authenticate: Basic realm=\"fixture realm\"\r\n"), std::string::npos);
    EXPECT_EQ(statusOf(exchange(proxy.port(), get + "Proxy-Authorization: " + basic("user:wrong") + "\r\n\r\n")), 407);
    // Neither refused request may have caused a connection, so the credentials must be checked
    // before the origin is dialled.
    EXPECT_EQ(origin.connectionCount(), 0);

    std::string ok = exchange(proxy.port(), get + "Proxy-Authorization: " + basic("user:pa:ss wörd") + "\r\n\r\n");
    EXPECT_EQ(statusOf(ok), 200);
    EXPECT_NE(ok.find("\r\n\r\npayload"), std::string::npos);

    auto p = proxy.requests();
    // Refused requests are logged too: no credentials, wrong ones, then the right ones.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_FALSE(p[0].proxyAuthorization.has_value());
    EXPECT_EQ(p[1].credentials, (ProxyCredentials{"user", "wrong"}));
    EXPECT_EQ(p[2].credentials, (ProxyCredentials{"user", "pa:ss wörd"}));
    EXPECT_EQ(p[2].target, "http://shop.example.test:8080/x?q=1");
    EXPECT_EQ(p[2].port, 8080);
    EXPECT_EQ(p[2].status, 200);
    auto o = origin.requests();
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].requestLine, "GET /x?q=1 HTTP/1.1");
    EXPECT_EQ(o[0].header("Host"), "shop.example.test:8080");
    EXPECT_FALSE(o[0].header("Proxy-Authorization").has_value());
    EXPECT_FALSE(o[0].header("Proxy-Connection").has_value());
}

TEST_F(ProxyTest, OnlyLoopbackIsEverReached) {
    ConnectProxy proxy;
    // Names and addresses outside the table give 502, loopback targets pass without a mapping, and
    // a CONNECT without a port gives 400.
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        {"CONNECT unmapped.example.test:443 HTTP/1.1\r\n\r\n", 502},
        {"CONNECT 192.0.2.1:443 HTTP/1.1\r\n\r\n", 502},
        {"GET http://unmapped.example.test/x HTTP/1.1\r\n\r\n", 502},
        {"GET http://127.0.0.1:" + std::to_string(origin.port()) + "/x HTTP/1.1\r\n\r\n", 200},
        {"GET http://localhost:" + std::to_string(origin.port()) + "/x HTTP/1.1\r\n\r\n", 200},
        {"CONNECT noport.example.test HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(statusOf(exchange(proxy.port(), c.request)), c.status);
    }
    // Exactly the two cases expecting 200 may have reached the origin.
    EXPECT_EQ(origin.connectionCount(), 2);
    // Compares two truth values: an upstream port is logged if and only if the request succeeded.
    for (const auto& r : proxy.requests()) EXPECT_EQ(r.upstreamPort != 0, r.status == 200) << r.requestLine;

    // A default port takes every other name.
    ConnectProxy catchAll({.defaultForwardPort = origin.port()});
    // The .invalid domain is reserved and never resolves, so a 200 can only come through the
    // default port.
    EXPECT_EQ(statusOf(exchange(catchAll.port(), "GET http://update.invalid/x HTTP/1.1\r\n\r\n")), 200);
}

TEST_F(ProxyTest, StallAndRefuseModes) {
    ConnectProxy proxy({.stall = true});
    proxy.map("shop.example.test:443", origin.tlsPort());
    int fd = testclient::connectTcp(proxy.port());
    ASSERT_TRUE(testclient::sendAll(fd, "CONNECT shop.example.test:443 HTTP/1.1\r\n\r\n"));
    // Once the request is logged, silence means the stall is at work and not that the proxy has
    // yet to read.
    ASSERT_TRUE(proxy.waitForRequests(1));
    EXPECT_TRUE(testclient::staysSilent(fd));
    ::close(fd);
    // No answer was sent, so the logged status is still 0.
    EXPECT_EQ(proxy.requests()[0].status, 0);

    // Stalling must be switched off before the refusal can be seen. The name is still mapped, so
    // the 403 comes from the refuse setting and not from a missing entry, which would give 502.
    proxy.setStall(false);
    proxy.setRefuseStatus(403);
    EXPECT_EQ(statusOf(exchange(proxy.port(), "CONNECT shop.example.test:443 HTTP/1.1\r\n\r\n")), 403);
    EXPECT_EQ(origin.connectionCount(), 0);
}

// An independent client: the curl command line, asking for a real-looking name that only
// the proxy's table knows, first without credentials (407), then with them.
TEST_F(ProxyTest, CurlReachesTheOriginThroughTheTableWithBasicAuth) {
    if (testclient::run("command -v curl").status != 0) GTEST_SKIP() << "curl is not installed";
    TempDir dir;
    pki.root().writePem(dir / "root.pem");
    ConnectProxy proxy({.basic = ProxyCredentials{"u", "p"}});
    proxy.map("shop.example.test:443", origin.tlsPort());
    // run() has no time-out of its own, so --max-time keeps a stuck transfer from hanging the
    // test.
    std::string base = "curl -sS --max-time 20 --noproxy '' -x " + proxy.url() + " --cacert " +
                       testclient::quote((dir / "root.pem").string()) + " ";
    auto denied = testclient::run(base + "-o /dev/null -w '%{http_code}' https://shop.example.test/x");
    // run() merges curl's error text with the code printed by -w, so the output is searched and
    // not compared.
    EXPECT_NE(denied.output.find("407"), std::string::npos) << denied.output;
    // With --proxy-anyauth curl first asks which schemes the proxy offers and then sends the
    // credentials, which can add refused CONNECTs to the log. Hence the lower bound on its size
    // and the checks on its last entry.
    auto ok = testclient::run(base + "--proxy-anyauth -U u:p https://shop.example.test/x");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(ok.output, "payload");
    auto p = proxy.requests();
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p.back().requestLine, "CONNECT shop.example.test:443 HTTP/1.1");
    EXPECT_EQ(p.back().credentials, (ProxyCredentials{"u", "p"}));
    auto o = origin.requests();
    // However many CONNECTs were refused, only the authorised one may carry a request to the
    // origin.
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].sni, "shop.example.test");
    EXPECT_FALSE(o[0].header("Proxy-Authorization").has_value());
}
