#include <gtest/gtest.h>

#include <atomic>

#include "testing/ConnectProxy.hpp"
#include "testing/HttpServer.hpp"
#include "testing/Pki.hpp"
#include "testing/TlsServer.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/net/Http.hpp"
#include "tls/platform/net/Url.hpp"
#include "tls/platform/ssl/SSLContext.hpp"

using namespace tls::platform;
using namespace tls::platform::net;

namespace {

// Refuses nothing, so the fixture certificates work without installing their root and the tests
// can concentrate on the HTTP side. All six overloads raise the same counter: it tells how often a
// chain was checked, not through which overload.
class AcceptAll : public ssl::X509ExtendedTrustManager {
 public:
  std::atomic<int> checks{0};
  void checkClientTrusted(const ssl::Chain&, const std::string&) override { ++checks; }
  void checkServerTrusted(const ssl::Chain&, const std::string&) override { ++checks; }
  std::vector<x509::X509Certificate> getAcceptedIssuers() const override { return {}; }
  void checkClientTrusted(const ssl::Chain&, const std::string&, net::Socket*) override { ++checks; }
  void checkClientTrusted(const ssl::Chain&, const std::string&, ssl::SSLEngine*) override { ++checks; }
  void checkServerTrusted(const ssl::Chain&, const std::string&, net::Socket*) override { ++checks; }
  void checkServerTrusted(const ssl::Chain&, const std::string&, ssl::SSLEngine*) override { ++checks; }
};

// Always gives the same credentials and logs who asked, so a test can prove both that it was asked
// once and that it was not asked at all.
class CountingAuthenticator : public Authenticator {
 public:
  struct Ask {
    RequestorType type;
    std::string host;
    int port;
    std::string scheme;
  };
  std::vector<Ask> asks;
  std::optional<PasswordAuthentication> getPasswordAuthentication(RequestorType type, const std::string& host, int port,
                                                                  const std::string& scheme) override {
    // The password contains a colon on purpose. Basic credentials travel as "user:p@ss:word", and
    // only a split at the first colon gives back "user" and "p@ss:word".
    asks.push_back({type, host, port, scheme});
    return PasswordAuthentication("user", core::SecretChars("p@ss:word"));
  }
};

// Builds a client socket factory whose certificate checks end in the given manager. The default
// argument creates a new manager on each call, so a test that wants to read the counter must pass
// its own. The null first argument means that no key managers are supplied.
std::shared_ptr<ssl::SSLSocketFactory> acceptingFactory(std::shared_ptr<AcceptAll> tm = std::make_shared<AcceptAll>()) {
  auto ctx = ssl::SSLContext::getInstance("TLS");
  ssl::TrustManagers tms{tm};
  ctx->init(nullptr, &tms);
  return ctx->getSocketFactory();
}

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(Url, ParseTable) {
  struct Row {
    const char* input;
    const char* protocol;
    const char* host;
    int port;
    const char* file;
  } rows[] = {
      {"https://Shop.example:8443/a/b?c=d#frag", "https", "Shop.example", 8443, "/a/b?c=d"},
      {"HTTPS://localhost", "https", "localhost", -1, "/"},
      {"http://[::1]:8080?q", "http", "::1", 8080, "/?q"},
      {"https://my_host/", "https", "my_host", -1, "/"},
      {"https://user:pw@h.test/%41", "https", "h.test", -1, "/%41"},
      {"ftp://files.test/x", "ftp", "files.test", -1, "/x"},
  };
  for (const auto& r : rows) {
    auto u = Url::parse(r.input);
    EXPECT_EQ(u.getProtocol(), r.protocol) << r.input;
    EXPECT_EQ(u.getHost(), r.host) << r.input;
    EXPECT_EQ(u.getPort(), r.port) << r.input;
    EXPECT_EQ(u.getFile(), r.file) << r.input;
  }
  // getPort() would give -1 here; the effective port falls back to the default of the protocol.
  EXPECT_EQ(Url::parse("https://h.test/").getEffectivePort(), 443);
  // The host is stored without brackets, so the authority has to put them back, or the port could
  // not be told from the address.
  EXPECT_EQ(Url::parse("http://[::1]:81/").getAuthority(), "[::1]:81");
  // A relative reference replaces what follows the last slash, so "/a/b" with "c" gives "/a/c".
  // One that starts with a slash replaces the whole path but keeps host and port.
  EXPECT_EQ(Url::parse("http://h.test/a/b").resolve("c").getFile(), "/a/c");
  EXPECT_EQ(Url::parse("http://h.test:1/a/b").resolve("/d").toString(), "http://h.test:1/d");

  // A null message means that only the exception type matters. In "localhost:443" the text before
  // the colon is taken as the protocol, hence that message. Line breaks are refused both raw and
  // as %0d%0a, since the path goes into the request line, where a break would begin a new header.
  const std::pair<const char*, const char*> failing[] = {
      {"localhost:443", "unknown protocol: localhost"},
      {"shop.example.test", "no protocol: shop.example.test"},
      {"ldap://dir.test/cn=x", "unknown protocol: ldap"},
      {"https://h.test:99999/", nullptr},
      {"https://h.test/a b", nullptr},
      {"https://h.test/a\r\nHost: evil", nullptr},
      {"https://h.test/%0d%0aHost:%20evil", nullptr},
      {"https://h.test/%zz", nullptr},
      {"https://h.te st/", nullptr},
      {"https:/h.test/", nullptr},
  };
  for (const auto& [input, message] : failing) {
    try {
      Url::parse(input);
      ADD_FAILURE() << input;
    } catch (const MalformedURLException& e) {
      if (message) {
        EXPECT_EQ(e.getMessage().value(), message);
      }
    }
  }
  // 70000 lies above the highest port, 65535. The proxy factory reports this as
  // std::invalid_argument, not as a malformed URL.
  try {
    Proxy::http("p.test", 70000);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "port out of range:70000");
  }
}

// connect() on an https URL completes the TLS handshake but sends no HTTP request, so a caller can
// look at the peer's certificates without fetching anything.
TEST(HttpURLConnection, DirectHttpsConnectSendsNothing) {
  fixtures::Pki pki;
  fixtures::TlsServer server({.chain = {pki.leaf("localhost"), pki.intermediate()}});
  auto tm = std::make_shared<AcceptAll>();
  HttpURLConnection c(Url::parse("https://localhost:" + std::to_string(server.port()) + "/"));
  c.setSSLSocketFactory(acceptingFactory(tm));
  c.setConnectTimeout(5000);
  c.setReadTimeout(5000);
  c.connect();
  ASSERT_TRUE(c.getSslSocket());
  // The leaf and the intermediate, just as the server sends them; the root is not added.
  EXPECT_EQ(c.getSslSocket()->getSession()->getPeerCertificates().size(), 2u);
  // Closing first means the client can send nothing more by the time the server's record is
  // compared with the empty string.
  c.disconnect();
  ASSERT_TRUE(server.waitForConnections(1));
  // One handshake must lead to one trust check. A count of 2 would mean that the chain was judged
  // twice.
  EXPECT_EQ(tm->checks.load(), 1);
  EXPECT_EQ(server.connections().at(0).appData, "");
  EXPECT_EQ(server.connections().at(0).sni, "localhost");
}

TEST(HttpURLConnection, TunnelThroughProxyWithBasicOnlyAfter407) {
  fixtures::Pki pki;
  fixtures::TlsServer origin({.chain = {pki.leaf("shop.example.test"), pki.intermediate()}});
  fixtures::ConnectProxy proxy({.basic = fixtures::ProxyCredentials{"user", "p@ss:word"}});
  // The name is only known to the proxy, which leads it to the local server. This works only if
  // the client leaves the name to the proxy instead of resolving it itself.
  proxy.map("shop.example.test:443", origin.port());
  auto auth = std::make_shared<CountingAuthenticator>();
  HttpURLConnection c(Url::parse("https://shop.example.test/"), Proxy::http("127.0.0.1", proxy.port()), auth);
  c.setSSLSocketFactory(acceptingFactory());
  c.setConnectTimeout(5000);
  c.setReadTimeout(5000);
  c.connect();
  c.disconnect();
  auto requests = proxy.requests();
  // The first CONNECT goes out without credentials and gets 407; only then is the authenticator
  // asked and the request repeated.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "CONNECT shop.example.test:443 HTTP/1.1");
  EXPECT_FALSE(requests[0].proxyAuthorization);
  EXPECT_EQ(requests[0].status, 407);
  EXPECT_EQ(requests[1].credentials, (fixtures::ProxyCredentials{"user", "p@ss:word"}));
  EXPECT_EQ(requests[1].status, 200);
  ASSERT_EQ(auth->asks.size(), 1u);
  EXPECT_EQ(auth->asks[0].type, Authenticator::RequestorType::PROXY);
  // The question names the proxy's own address and port, not the site behind it, so that
  // credentials are chosen for the right party.
  EXPECT_EQ(auth->asks[0].host, "127.0.0.1");
  EXPECT_EQ(auth->asks[0].port, proxy.port());
  EXPECT_EQ(auth->asks[0].scheme, "Basic");
  ASSERT_TRUE(origin.waitForConnections(1));
  // Inside the tunnel the handshake is with the origin, so the server name is the one from the URL
  // and not the proxy's address.
  EXPECT_EQ(origin.connections().at(0).sni, "shop.example.test");
  EXPECT_EQ(origin.connections().at(0).appData, "");
}

TEST(HttpURLConnection, RefusedTunnelAndOriginAuthenticationAreFailures) {
  fixtures::ConnectProxy refusing({.refuseStatus = 403});
  HttpURLConnection c(Url::parse("https://shop.example.test/"), Proxy::http("127.0.0.1", refusing.port()));
  c.setConnectTimeout(5000);
  c.setReadTimeout(5000);
  try {
    c.connect();
    FAIL();
  } catch (const IOException& e) {
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // status line is left open.
    EXPECT_EQ(e.getMessage().value().rfind("Unable to tunnel through proxy. Proxy returns \"HTTP/1.1 403", 0), 0u)
        << e.getMessage().value();
  }

  fixtures::HttpServer http;
  fixtures::HttpAnswer challenge = fixtures::HttpAnswer::withStatus(401);
  challenge.headers = {{"WWW-Authenticate", "Basic realm=\"x\""}};
  http.route("/secret", challenge);
  auto auth = std::make_shared<CountingAuthenticator>();
  HttpURLConnection origin(Url::parse(http.url("/secret")), std::nullopt, auth);
  origin.setReadTimeout(5000);
  // The status can be read without an exception although it is an error; asking for the body is
  // what throws.
  EXPECT_EQ(origin.getResponseCode(), 401);
  try {
    origin.readBody();
    FAIL();
  } catch (const IOException& e) {
    EXPECT_EQ(e.getMessage().value(), "Server returned HTTP response code: 401 for URL: " + http.url("/secret"));
  }
  // Credentials are offered to proxies only. A 401 from the origin neither reaches the
  // authenticator nor causes a second request, and readBody() works from the answer already
  // received.
  EXPECT_TRUE(auth->asks.empty());
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_FALSE(http.requests()[0].header("Authorization"));
}

TEST(HttpURLConnection, BodiesRedirectsLimitsAndTimeOuts) {
  fixtures::HttpServer http;
  http.route("/len", fixtures::HttpAnswer::ok("content-length body"));
  fixtures::HttpAnswer chunked = fixtures::HttpAnswer::ok(std::string(5000, 'c'));
  chunked.chunked = true;
  http.route("/chunked", chunked);
  // 2 MiB, or 2097152 bytes, is expected to exceed the client's body limit, while the 5000 bytes
  // of the chunked answer stay below it.
  http.route("/big", fixtures::HttpAnswer::ok(std::string(2 * 1024 * 1024, 'b')));
  http.route("/old", fixtures::HttpAnswer::redirect(302, "/len"));
  http.route("/stall", fixtures::HttpAnswer::stall());
  // Returns a new connection for each path. In calls such as get("/len")->readBody() the temporary
  // lives until the full expression ends, long enough for text to copy the bytes.
  auto get = [&](const std::string& path) {
    auto c = std::make_unique<HttpURLConnection>(Url::parse(http.url(path)));
    c->setConnectTimeout(5000);
    c->setReadTimeout(5000);
    return c;
  };
  EXPECT_EQ(text(get("/len")->readBody()), "content-length body");
  EXPECT_EQ(text(get("/chunked")->readBody()), std::string(5000, 'c'));
  EXPECT_THROW(get("/big")->readBody(), IOException);
  auto redirected = get("/old");
  EXPECT_EQ(redirected->getResponseCode(), 200);
  EXPECT_EQ(text(redirected->readBody()), "content-length body");
  // After a redirect the connection reports the URL that finally answered, not the one it was
  // created with.
  EXPECT_EQ(redirected->getURL().getFile(), "/len");
  EXPECT_EQ(http.requestsFor("/len").at(0).requestLine, "GET /len HTTP/1.1");

  auto stalled = get("/stall");
  // Replaces the 5000 ms set by get, so the wait on the silent server ends after 300 ms.
  stalled->setReadTimeout(300);
  EXPECT_THROW(stalled->getResponseCode(), SocketTimeoutException);

  // From https to http is never followed.
  fixtures::Pki pki;
  // This server redirects to the plain server's /len, a path known to work, so the 302 that
  // reaches the caller is the client's decision and not a failed fetch.
  fixtures::HttpServer https({.tls = fixtures::TlsIdentity{{pki.leaf("localhost"), pki.intermediate()}}});
  https.route("/down", fixtures::HttpAnswer::redirect(302, http.url("/len")));
  HttpURLConnection c(Url::parse(https.tlsUrl("/down", "localhost")));
  c.setSSLSocketFactory(acceptingFactory());
  c.setReadTimeout(5000);
  EXPECT_EQ(c.getResponseCode(), 302);
  // One request came directly and one by way of /old. Following the downgrade would make it 3.
  EXPECT_EQ(http.requestsFor("/len").size(), 2u);  // the two earlier requests only
}

// For plain http there is no tunnel: the client sends the GET itself to the proxy, with the full
// URL in the request line so that the proxy knows the destination.
TEST(HttpURLConnection, PlainRequestThroughProxyUsesTheAbsoluteForm) {
  fixtures::HttpServer origin;
  origin.route("/root.cer", fixtures::HttpAnswer::ok("DER"));
  fixtures::ConnectProxy proxy({.basic = fixtures::ProxyCredentials{"user", "p@ss:word"}});
  proxy.map("ca.example.test:80", origin.port());
  auto auth = std::make_shared<CountingAuthenticator>();
  HttpURLConnection c(Url::parse("http://ca.example.test/root.cer"), Proxy::http("127.0.0.1", proxy.port()), auth);
  c.setReadTimeout(5000);
  EXPECT_EQ(text(c.readBody()), "DER");
  auto requests = proxy.requests();
  // The proxy sees two requests and the origin one, because the proxy answers the first with 407
  // itself and passes on only the authorised repeat.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "GET http://ca.example.test/root.cer HTTP/1.1");
  EXPECT_EQ(requests[0].status, 407);
  EXPECT_EQ(requests[1].status, 200);
  ASSERT_EQ(origin.requests().size(), 1u);
  // Proxy credentials are meant for that hop alone and must not reach the origin. The Host header
  // names the origin without a port, as 80 is the default.
  EXPECT_FALSE(origin.requests()[0].header("Proxy-Authorization"));
  EXPECT_EQ(origin.requests()[0].header("Host"), "ca.example.test");
}

TEST(HttpURLConnection, DeadlineBoundsTheWholeExchange) {
  fixtures::Pki pki;
  fixtures::HttpServer http({.tls = fixtures::TlsIdentity{{pki.leaf("localhost"), pki.intermediate()}}});
  http.route("/len", fixtures::HttpAnswer::ok("content-length body"));
  // Each byte well within the read time-out, all of them far beyond the deadline.
  http.route("/trickle", fixtures::HttpAnswer::trickled(std::string(200, 't'), std::chrono::milliseconds(20)));
  for (bool tls : {false, true}) {
    auto url = [&](const char* path) { return tls ? http.tlsUrl(path) : http.url(path); };
    auto open = [&](const char* path) {
      auto c = std::make_unique<HttpURLConnection>(Url::parse(url(path)));
      if (tls) c->setSSLSocketFactory(acceptingFactory());
      c->setConnectTimeout(5000);
      c->setReadTimeout(5000);
      c->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
      return c;
    };
    EXPECT_EQ(text(open("/len")->readBody()), "content-length body") << tls;
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(open("/trickle")->readBody(), SocketTimeoutException) << tls;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300 + 2000)) << tls;
  }
}
