/*
 * Captures certificate chains from servers on loopback and compares the result with the chain
 * served plus the issuer expected after it. That issuer comes from a download location named in
 * the last certificate or from the trusted list, which tests swap through SSL_CERT_FILE. A capture
 * ends in a list, in an empty list for a time-out or an address that needs no TLS, or in an
 * exception whose message or cause is checked. The variable belongs to the whole process, so it
 * must be set before a test starts threads of its own.
 */
#include "tls/util/CertificateExtractingClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include "testing/ConnectProxy.hpp"
#include "testing/HttpServer.hpp"
#include "testing/Pki.hpp"
#include "testing/Ports.hpp"
#include "testing/TempDir.hpp"
#include "testing/Tinyproxy.hpp"
#include "testing/TlsServer.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/tests/support/Support.hpp"

using nl::morvane::ssl::exception::GenericCertificateException;
using nl::morvane::ssl::exception::GenericIOException;
using nl::morvane::ssl::util::CertificateExtractingClient;
using tls::platform::core::SecretChars;
using tls::platform::log::LogCapture;
using tls::platform::net::PasswordAuthentication;
using tls::platform::net::Proxy;
using tls::platform::x509::X509Certificate;
using tls::test::toPlatform;

namespace {

constexpr const char* kLogger = "nl.morvane.ssl.util.CertificateExtractingClient";
// The number is the time-out in the message, so tests that expect this entry must build their
// client with resolving(300).
constexpr const char* kTimeOutEntry = "The server didn't respond within the configured time-out of [300] milliseconds";
// The colon in the password is deliberate: Basic credentials are joined as user:password, so only
// the first colon may separate the two.
const fixtures::ProxyCredentials kCredentials{"proxy-user", "s3cret:pass"};
// tinyproxy takes letters, digits and "-._" only in its BasicAuth line.
const fixtures::ProxyCredentials kTinyCredentials{"proxy-user", "s3cret.pass"};

std::string httpsUrl(std::uint16_t port, const std::string& host = "127.0.0.1") {
  return "https://" + host + ":" + std::to_string(port) + "/";
}

// The trusted certificates (SSL_CERT_FILE) for the lifetime of the object.
class TrustedCertificates {
 public:
  // The file must be written before the reset, so that the next use of the trusted certificates
  // finds this list and not an earlier one.
  explicit TrustedCertificates(const std::vector<fixtures::Cert>& certs)
      : env_("SSL_CERT_FILE", (dir_ / "trusted.pem").string()) {
    fixtures::writePem(dir_ / "trusted.pem", certs);
    tls::platform::x509::BuiltinTrust::reset();
  }
  ~TrustedCertificates() { tls::platform::x509::BuiltinTrust::reset(); }

 private:
  // Must stay declared before env_, whose initializer builds the path from this directory.
  fixtures::TempDir dir_;
  tls::test::ScopedEnv env_;
};

// A leaf below an intermediate whose authority-information access names the given locations.
struct AiaChain {
  fixtures::Cert intermediate;
  fixtures::Cert leaf;
};

// The root signs the intermediate, which carries the given locations, and the intermediate signs
// the leaf. Tests serve the leaf and the intermediate without the root, so the last certificate
// captured is the one whose issuer has to be found.
AiaChain aiaChain(const fixtures::Pki& pki, const std::vector<fixtures::AccessDescription>& aia) {
  auto tmpl = fixtures::CertTemplate::ca("AIA Intermediate CA", 0);
  tmpl.aia = aia;
  AiaChain chain;
  chain.intermediate = fixtures::issue(tmpl, &pki.root());
  chain.leaf = fixtures::issue(fixtures::CertTemplate::server("localhost"), &chain.intermediate);
  return chain;
}

// A builder with issuer resolution on. The default of 5000 ms leaves room for slow machines; tests
// that wait for the time-out itself pass 300.
CertificateExtractingClient::Builder resolving(std::int32_t timeout = 5000) {
  return CertificateExtractingClient::builder().withResolvedRootCa(true).withTimeout(timeout);
}

PasswordAuthentication credentials(const fixtures::ProxyCredentials& c) {
  return PasswordAuthentication(c.user, SecretChars(c.password));
}

// Returns the message of the expected exception type, or a fixed text when nothing was thrown, so
// a missing failure shows as a mismatch in the comparison. Exceptions of other types pass through
// and fail the test.
std::string failureMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const GenericIOException& e) {
    return e.getMessage().value_or("");
  }
  return "no GenericIOException";
}

}  // namespace

// The served chain already ends in its root, so resolution has nothing to add. The zero byte count
// shows that the client stops after the handshake and sends no request.
TEST(CertificateExtractingClient, FullChainIsCapturedAndNothingAppendedOrSent) {
  fixtures::Pki pki;
  auto chain = pki.chain(pki.leaf("localhost"));
  fixtures::TlsServer server({.chain = chain});
  auto client = resolving().build();
  EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(chain));
  // The server keeps its own record of connections, so wait for the first one before reading index
  // 0.
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_TRUE(server.connections().at(0).handshakeOk);
  EXPECT_EQ(server.appBytesReceived(), 0u);
}

// Each row gives the intermediate's access locations and the trusted list, then states whether the
// root must be appended and which downloads that may cost. The trusted list is the fallback when a
// location yields no issuer or cannot be used.
TEST(CertificateExtractingClient, IssuerOfTheLastCertificateFromItsCaIssuersFileOrTheTrustedCertificates) {
  fixtures::Pki pki;
  fixtures::Pki other(fixtures::KeyType::EcP256, "Other Root CA", "Other Intermediate CA");
  fixtures::HttpServer http({.tls = fixtures::TlsIdentity{{pki.leaf("localhost"), pki.intermediate()}}});
  http.route("/root.cer", fixtures::HttpAnswer::ok(pki.root().derString()));
  http.route("/root-lf.cer", fixtures::HttpAnswer::ok(pki.root().derString() + "\n"));
  // The unrelated root stands first in the bundle, so taking the first certificate, or all of
  // them, would fail the row.
  http.route("/bundle.p7b",
             fixtures::HttpAnswer::ok(fixtures::toString(fixtures::pkcs7Der({other.root(), pki.root()}))));
  http.route("/other.cer", fixtures::HttpAnswer::ok(other.root().derString()));
  http.route("/garbage", fixtures::HttpAnswer::ok("this is no certificate"));
  // The redirect adds a second request, so its row expects both "/moved" and "/root.cer" among the
  // downloads.
  http.route("/moved", fixtures::HttpAnswer::redirect(302, "/root.cer"));
  using fixtures::AiaMethod;

  struct Row {
    const char* label;
    std::vector<fixtures::AccessDescription> aia;
    std::vector<fixtures::Cert> trusted;
    bool rootExpected;
    std::vector<std::string> downloads;  // paths the HTTP server saw
  } rows[] = {
      {"DER file", {{AiaMethod::CaIssuers, http.url("/root.cer")}}, {}, true, {"/root.cer"}},
      {"DER file with a line feed", {{AiaMethod::CaIssuers, http.url("/root-lf.cer")}}, {}, true, {"/root-lf.cer"}},
      {"PKCS#7 bundle keeps only the issuer",
       {{AiaMethod::CaIssuers, http.url("/bundle.p7b")}},
       {},
       true,
       {"/bundle.p7b"}},
      {"over https", {{AiaMethod::CaIssuers, http.tlsUrl("/root.cer")}}, {}, true, {"/root.cer"}},
      {"redirect on the same scheme", {{AiaMethod::CaIssuers, http.url("/moved")}}, {}, true, {"/moved", "/root.cer"}},
      {"file that is not the issuer, then the trusted certificates",
       {{AiaMethod::CaIssuers, http.url("/other.cer")}},
       {other.root(), pki.root()},
       true,
       {"/other.cer"}},
      {"undecodable file, then the trusted certificates",
       {{AiaMethod::CaIssuers, http.url("/garbage")}},
       {pki.root()},
       true,
       {"/garbage"}},
      {"issuer found nowhere", {{AiaMethod::CaIssuers, http.url("/other.cer")}}, {other.root()}, false, {"/other.cer"}},
      {"ldap location: the trusted certificates",
       {{AiaMethod::CaIssuers, "ldap://127.0.0.1/cn=root"}},
       {pki.root()},
       true,
       {}},
      {"ocsp and ldap passed over, the first http location counts",
       {{AiaMethod::Ocsp, http.url("/ocsp")},
        {AiaMethod::CaIssuers, "ldap://127.0.0.1/cn=root"},
        {AiaMethod::CaIssuers, http.url("/root.cer")},
        {AiaMethod::CaIssuers, http.url("/other.cer")}},
       {},
       true,
       {"/root.cer"}},
      {"no extension: the trusted certificates", {}, {pki.root()}, true, {}},
  };
  for (const auto& row : rows) {
    // Lives for one row. Where the row's list is empty, the root has to come from the download.
    TrustedCertificates trusted(row.trusted);
    auto chain = aiaChain(pki, row.aia);
    fixtures::TlsServer server({.chain = {chain.leaf, chain.intermediate}});
    // The HTTP server is shared by all rows, so requests of the previous row must go before this
    // capture.
    http.clearRecords();
    auto client = resolving().build();
    std::vector<fixtures::Cert> expected = {chain.leaf, chain.intermediate};
    if (row.rootExpected) expected.push_back(pki.root());
    EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(expected)) << row.label;
    std::vector<std::string> paths;
    for (const auto& request : http.requests()) paths.push_back(request.path);
    // Comparing whole lists also catches an extra request, a missing one or a changed order; rows
    // with an ldap location or no extension expect none at all.
    EXPECT_EQ(paths, row.downloads) << row.label;
  }
}

// The issuers found for a certificate are kept only while the trusted certificates stay the same;
// every trusted certificate whose key made the signature counts, in the list's order, whatever
// its name (here the root's key under a second name, next to an RSA root that is passed over).
TEST(CertificateExtractingClient, TrustedIssuersFollowTheTrustedListAndMatchByKeyNotName) {
  fixtures::Pki pki;
  fixtures::Pki rsa(fixtures::KeyType::Rsa2048, "RSA Root CA", "RSA Intermediate CA");
  auto tmpl = fixtures::CertTemplate::ca("Same Key Other Name CA", 1);
  // Self-signed with the root's key, this certificate verifies the intermediate's signature
  // although its subject is not the issuer name written there.
  tmpl.key = pki.root().key();
  auto sameKeyOtherName = fixtures::issue(tmpl, nullptr);
  std::vector<fixtures::Cert> captured = {pki.leaf("localhost"), pki.intermediate()};
  fixtures::TlsServer server({.chain = captured});
  // One client serves all rows on purpose: a result kept from an earlier trusted list would show
  // up as a wrong chain in the next row.
  auto client = resolving().build();
  struct Row {
    std::vector<fixtures::Cert> trusted;
    std::vector<fixtures::Cert> appended;
  } rows[] = {
      {{rsa.root(), pki.root()}, {pki.root()}},
      {{rsa.root()}, {}},
      {{sameKeyOtherName, rsa.root(), pki.root()}, {sameKeyOtherName, pki.root()}},
      {{rsa.root(), pki.root()}, {pki.root()}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    TrustedCertificates trusted(rows[i].trusted);
    auto expected = captured;
    expected.insert(expected.end(), rows[i].appended.begin(), rows[i].appended.end());
    EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(expected)) << i;
    // The same capture again under an unchanged list: a kept result must equal the one just worked
    // out.
    EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(expected)) << i;
  }
}

TEST(CertificateExtractingClient, ResolutionOffCapturesOnlyTheChain) {
  fixtures::Pki pki;
  fixtures::HttpServer http;
  http.route("/root.cer", fixtures::HttpAnswer::ok(pki.root().derString()));
  auto chain = aiaChain(pki, {{fixtures::AiaMethod::CaIssuers, http.url("/root.cer")}});
  fixtures::TlsServer server({.chain = {chain.leaf, chain.intermediate}});
  // Built without withResolvedRootCa, so the download location in the intermediate must be
  // ignored; the empty request list confirms it.
  auto client = CertificateExtractingClient::builder().withTimeout(5000).build();
  EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform({chain.leaf, chain.intermediate}));
  EXPECT_TRUE(http.requests().empty());
}

// Four ways for a download to fail: an error status, a body that is too large, no answer, and an
// answer that comes too slowly. Unlike a file that cannot be decoded, none of them falls back to
// the trusted certificates; the capture ends in an exception.
TEST(CertificateExtractingClient, FailedIssuerDownloadEndsTheCaptureAndLeavesNothingBehind) {
  fixtures::Pki pki;
  fixtures::HttpServer http;
  http.route("/missing.cer", fixtures::HttpAnswer::withStatus(404));
  // 1024 * 1024 + 1 is 1048577 bytes, one more than 1 MiB. The content is no certificate either,
  // but that alone would not raise an exception, so the failure comes from the size.
  http.route("/big.cer", fixtures::HttpAnswer::ok(std::string(1024 * 1024 + 1, '0')));
  http.route("/stall.cer", fixtures::HttpAnswer::stall());
  // Every byte within the read time-out, the whole far beyond the client's time-out.
  http.route("/trickle.cer", fixtures::HttpAnswer::trickled(pki.root().derString(), std::chrono::milliseconds(50)));
  for (const char* path : {"/missing.cer", "/big.cer", "/stall.cer", "/trickle.cer"}) {
    auto chain = aiaChain(pki, {{fixtures::AiaMethod::CaIssuers, http.url(path)}});
    fixtures::TlsServer server({.chain = {chain.leaf, chain.intermediate}});
    // A second server with a complete chain, used after the failure to see whether the same client
    // still works.
    fixtures::TlsServer full({.chain = pki.chain(pki.leaf("localhost"))});
    auto client = resolving(300).build();
    auto started = std::chrono::steady_clock::now();
    try {
      client.get(httpsUrl(server.port()));
      ADD_FAILURE() << path;
    } catch (const GenericCertificateException& e) {
      // The cause is held as an exception pointer, so it has to be rethrown to test its type.
      EXPECT_THROW(std::rethrow_exception(e.getCause()), tls::platform::IOException) << path;
    }
    // The extra 2000 ms are slack for a busy machine. The bound of 2300 ms still catches a client
    // that waits for the stalled or trickled answer to end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300 + 2000)) << path;
    // The collector was emptied: the next capture holds its own chain only.
    EXPECT_EQ(client.get(httpsUrl(full.port())).size(), 3u) << path;
  }
}

TEST(CertificateExtractingClient, SchemesAndAddressErrors) {
  fixtures::Pki pki;
  auto chain = pki.chain(pki.leaf("localhost"));
  fixtures::TlsServer server({.chain = chain});
  auto client = resolving().build();

  std::string port = std::to_string(server.port());
  // Addresses with http or ftp give an empty list without a connection, even though a TLS server
  // listens on that very port; the accept count of 0 proves it.
  EXPECT_TRUE(client.get("http://127.0.0.1:" + port + "/").empty());
  EXPECT_TRUE(client.get("ftp://127.0.0.1:" + port + "/").empty());
  EXPECT_EQ(server.acceptCount(), 0);
  // The scheme is compared without regard to case.
  EXPECT_EQ(client.get("HTTPS://127.0.0.1:" + port + "/"), toPlatform(chain));

  auto refused = httpsUrl(fixtures::closedPort());
  EXPECT_EQ(failureMessage([&] { client.get(refused); }), "Failed getting certificate from: [" + refused + "]");
  // No scheme, an unsupported scheme and a space in the host are failures, in contrast to http and
  // ftp above, and the message repeats the address as given.
  for (std::string address : {"localhost", "ldap://127.0.0.1/cn=x", "https://exa mple.test/"})
    EXPECT_EQ(failureMessage([&] { client.get(address); }), "Failed getting certificate from: [" + address + "]");
  try {
    client.get(refused);
  } catch (const GenericIOException& e) {
    EXPECT_THROW(std::rethrow_exception(e.getCause()), tls::platform::ConnectException);
  }
  // A server that closes the connection at once is a failure, not the empty list that a silent
  // server gives.
  fixtures::TlsServer closing({.chain = chain, .mode = fixtures::TlsMode::CloseAfterAccept});
  EXPECT_EQ(failureMessage([&] { client.get(httpsUrl(closing.port())); }),
            "Failed getting certificate from: [" + httpsUrl(closing.port()) + "]");

  // A negative time-out is refused by the connection, not by the builder, and reaches the caller
  // unchanged; an address that needs no connection still gives its empty list.
  int accepted = server.acceptCount();
  auto negative = CertificateExtractingClient::builder().withTimeout(-1).build();
  EXPECT_TRUE(negative.get("http://127.0.0.1:" + port + "/").empty());
  try {
    negative.get(httpsUrl(server.port()));
    ADD_FAILURE() << "no failure for a negative time-out";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "timeouts can't be negative");
  }
  // The count is unchanged, so the negative value was refused before any connection was accepted.
  EXPECT_EQ(server.acceptCount(), accepted);
}

// One peer stays silent and the other is a TLS server that stalls after accepting. Both must end
// in an empty list and a single log entry, not in an exception.
TEST(CertificateExtractingClient, SilentServerGivesAnEmptyListWithinTheTimeOut) {
  fixtures::SilentListener silent;
  fixtures::Pki pki;
  fixtures::TlsServer stalling(
      {.chain = pki.chain(pki.leaf("localhost")), .mode = fixtures::TlsMode::StallAfterAccept});
  auto client = resolving(300).build();
  for (auto port : {silent.port(), stalling.port()}) {
    // Opened anew for each peer, so that exactly one entry is expected each time.
    LogCapture capture({kLogger});
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.get(httpsUrl(port)).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300 + 2000));
    EXPECT_EQ(capture.texts(), std::vector<std::string>{kTimeOutEntry});
  }
}

TEST(CertificateExtractingClient, EveryCaptureIsAFullHandshake) {
  fixtures::Pki pki;
  auto chain = pki.chain(pki.leaf("localhost"));
  fixtures::TlsServer server({.chain = chain});
  auto client = resolving().build();
  EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(chain));
  EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(chain));
  ASSERT_TRUE(server.waitForConnections(2));
  EXPECT_EQ(server.handshakeCount(), 2);
  // A resumed session would not send the certificates again, so the second capture has to be a
  // full handshake as well.
  EXPECT_EQ(server.reusedCount(), 0);

  // Concurrent callers each get their own capture.
  auto secondLeaf = pki.leaf("second");
  fixtures::TlsServer second({.chain = {secondLeaf, pki.intermediate()}});
  // The second chain lacks its root and must come back without one, hence the empty trusted list.
  // It is set before the threads start because it changes the environment they share.
  TrustedCertificates trusted({});
  std::vector<X509Certificate> a, b;
  std::thread ta([&] {
    // Each thread writes its own vector, read after the joins. Five rounds per thread make the
    // captures overlap, so a collector shared between calls would mix the two chains.
    for (int i = 0; i < 5; ++i) a = client.get(httpsUrl(server.port()));
  });
  std::thread tb([&] {
    for (int i = 0; i < 5; ++i) b = client.get(httpsUrl(second.port()));
  });
  ta.join();
  tb.join();
  EXPECT_EQ(a, toPlatform(chain));
  EXPECT_EQ(b, toPlatform({secondLeaf, pki.intermediate()}));
}

TEST(CertificateExtractingClient, CredentialsGoToTheConfiguredProxyOnly) {
  fixtures::Pki pki;
  fixtures::HttpServer origin;
  fixtures::HttpAnswer challenge = fixtures::HttpAnswer::withStatus(407);
  // Both challenge headers are present, so the origin asks for credentials in the role of a proxy
  // and in that of a server.
  challenge.headers = {{"Proxy-Authenticate", "Basic realm=\"x\""}, {"WWW-Authenticate", "Basic realm=\"x\""}};
  origin.route("/ask.cer", challenge);
  auto chain = aiaChain(pki, {{fixtures::AiaMethod::CaIssuers, origin.url("/ask.cer")}});
  fixtures::TlsServer server({.chain = {chain.leaf, chain.intermediate}});
  // No proxy configured: an origin that asks for credentials gets none.
  auto client = resolving().withPasswordAuthentication(credentials(kCredentials)).build();
  EXPECT_THROW(client.get(httpsUrl(server.port())), GenericCertificateException);
  // A single request means the client did not come back with an answer to the challenge.
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_FALSE(origin.requests()[0].header("Authorization"));
  EXPECT_FALSE(origin.requests()[0].header("Proxy-Authorization"));

  CertificateExtractingClient::TorvidAuthenticator authenticator(credentials(kCredentials),
                                                                 Proxy::http("127.0.0.1", 3128));
  using Type = tls::platform::net::Authenticator::RequestorType;
  // The one combination that gets the credentials. Each call below changes a single argument from
  // it: requestor type, host, port or scheme.
  EXPECT_TRUE(authenticator.getPasswordAuthentication(Type::PROXY, "127.0.0.1", 3128, "Basic"));
  EXPECT_FALSE(authenticator.getPasswordAuthentication(Type::SERVER, "127.0.0.1", 3128, "Basic"));
  EXPECT_FALSE(authenticator.getPasswordAuthentication(Type::PROXY, "127.0.0.2", 3128, "Basic"));
  EXPECT_FALSE(authenticator.getPasswordAuthentication(Type::PROXY, "127.0.0.1", 3129, "Basic"));
  EXPECT_FALSE(authenticator.getPasswordAuthentication(Type::PROXY, "127.0.0.1", 3128, "Digest"));
}

namespace {

// One proxy under test: the fixture's CONNECT proxy or the real tinyproxy.
struct ProxyUnderTest {
  std::unique_ptr<fixtures::ConnectProxy> fixture;
  std::unique_ptr<fixtures::Tinyproxy> tinyproxy;
  // Exactly one of the two pointers must be set before this is called; without a fixture the
  // tinyproxy pointer is dereferenced.
  std::uint16_t port() const { return fixture ? fixture->port() : tinyproxy->port(); }
};

}  // namespace

// Runs the same capture through both kinds of proxy, with the issuer download included. Each row
// pairs what the proxy demands with what the client was given, and wrong or missing credentials
// must end in the usual failure message.
TEST(CertificateExtractingClient, ThroughAProxyWithAndWithoutCredentials) {
  fixtures::Pki pki;
  fixtures::HttpServer http;
  http.route("/root.cer", fixtures::HttpAnswer::ok(pki.root().derString()));
  auto chain = aiaChain(pki, {{fixtures::AiaMethod::CaIssuers, http.url("/root.cer")}});
  fixtures::TlsServer server({.chain = {chain.leaf, chain.intermediate}});
  fixtures::SilentListener silent;
  auto expected = toPlatform({chain.leaf, chain.intermediate, pki.root()});

  struct Row {
    const char* label;
    bool tinyproxy;
    // An empty value means that the proxy asks for nothing, or, in the next field, that the client
    // was given nothing.
    std::optional<fixtures::ProxyCredentials> required;
    std::optional<fixtures::ProxyCredentials> given;
    bool succeeds;
  } rows[] = {
      {"fixture proxy", false, std::nullopt, std::nullopt, true},
      {"fixture proxy, credentials given but never asked for", false, std::nullopt, kCredentials, true},
      {"fixture proxy with Basic", false, kCredentials, kCredentials, true},
      {"fixture proxy with Basic, wrong password", false, kCredentials,
       fixtures::ProxyCredentials{"proxy-user", "nope"}, false},
      {"fixture proxy with Basic, no credentials", false, kCredentials, std::nullopt, false},
      {"tinyproxy", true, std::nullopt, std::nullopt, true},
      {"tinyproxy with Basic", true, kTinyCredentials, kTinyCredentials, true},
      {"tinyproxy with Basic, wrong password", true, kTinyCredentials, fixtures::ProxyCredentials{"proxy-user", "nope"},
       false},
      {"tinyproxy with Basic, no credentials", true, kTinyCredentials, std::nullopt, false},
  };
  for (const auto& row : rows) {
    // Rows for a program that is not installed are skipped with a note, while the fixture rows
    // still run.
    if (row.tinyproxy && !fixtures::Tinyproxy::available()) {
      std::cout << "tinyproxy not installed, skipping: " << row.label << "\n";
      continue;
    }
    ProxyUnderTest proxy;
    if (row.tinyproxy)
      proxy.tinyproxy = std::make_unique<fixtures::Tinyproxy>(fixtures::TinyproxyOptions{.basic = row.required});
    else
      proxy.fixture = std::make_unique<fixtures::ConnectProxy>(fixtures::ConnectProxyOptions{.basic = row.required});
    auto builder = resolving().withProxy(Proxy::http("127.0.0.1", proxy.port()));
    if (row.given) builder.withPasswordAuthentication(credentials(*row.given));
    auto client = builder.build();
    http.clearRecords();
    // Listens more widely than the client's own logger, because the password search below should
    // cover the platform code too.
    LogCapture capture({"nl", "tls"});
    std::string address = httpsUrl(server.port());
    if (row.succeeds) {
      EXPECT_EQ(client.get(address), expected) << row.label;
      // The one request is the root download. Its headers show that what the proxy may know does
      // not travel on to the origin.
      ASSERT_EQ(http.requests().size(), 1u) << row.label;
      EXPECT_FALSE(http.requests()[0].header("Proxy-Authorization")) << row.label;
      EXPECT_FALSE(http.requests()[0].header("Authorization")) << row.label;
    } else {
      EXPECT_EQ(failureMessage([&] { client.get(address); }), "Failed getting certificate from: [" + address + "]")
          << row.label;
    }
    // The remaining request checks need the fixture's own record, which tinyproxy does not offer
    // here.
    if (proxy.fixture) {
      auto requests = proxy.fixture->requests();
      ASSERT_FALSE(requests.empty()) << row.label;
      EXPECT_EQ(requests[0].requestLine, "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1")
          << row.label;
      // Credentials only in answer to the proxy's 407, never unasked.
      EXPECT_FALSE(requests[0].proxyAuthorization) << row.label;
      // Where credentials do appear they must be those the row gave to the client; in a row
      // without any, their mere presence fails the test.
      for (const auto& request : requests) {
        if (!request.credentials) continue;
        ASSERT_TRUE(row.given) << row.label;
        EXPECT_EQ(*request.credentials, *row.given) << row.label;
      }
    }
    // Neither password may appear in a log text, whether the row succeeded or failed.
    for (const auto& text : capture.texts()) {
      EXPECT_EQ(text.find(kCredentials.password), std::string::npos) << text;
      EXPECT_EQ(text.find(kTinyCredentials.password), std::string::npos) << text;
    }
  }
  EXPECT_EQ(server.appBytesReceived(), 0u);

  // A server behind the proxy that never answers: an empty list within the time-out.
  fixtures::ConnectProxy proxy({.basic = kCredentials});
  // The proxy sends this made-up name to the silent listener's port. The client passes the name on
  // and does not have to resolve it; 443 is the default port, as the URL has none.
  proxy.map("silent.example.test:443", silent.port());
  auto client = resolving(300)
                    .withProxy(Proxy::http("127.0.0.1", proxy.port()))
                    .withPasswordAuthentication(credentials(kCredentials))
                    .build();
  LogCapture capture({kLogger});
  EXPECT_TRUE(client.get("https://silent.example.test/").empty());
  EXPECT_EQ(capture.texts(), std::vector<std::string>{kTimeOutEntry});
  // A proxy that never answers the tunnel request: the same.
  fixtures::ConnectProxy stalled({.stall = true});
  auto viaStalled = resolving(300).withProxy(Proxy::http("127.0.0.1", stalled.port())).build();
  EXPECT_TRUE(viaStalled.get(httpsUrl(server.port())).empty());
}

// Through a proxy the origin is known by its name alone, so the name must turn up both in the
// tunnel request and in the handshake's server name.
TEST(CertificateExtractingClient, ProxiedOriginByNameSeesItsNameAndNoHttpRequest) {
  fixtures::Pki pki;
  auto chain = pki.chain(pki.leaf("shop.example.test"));
  fixtures::TlsServer server({.chain = chain});
  fixtures::ConnectProxy proxy;
  proxy.map("shop.example.test:443", server.port());
  auto client = resolving().withProxy(Proxy::http("127.0.0.1", proxy.port())).build();
  // The path and query play no part in the capture: no application bytes reach the server, and the
  // tunnel request holds just host and port.
  EXPECT_EQ(client.get("https://shop.example.test/some/path?q=1"), toPlatform(chain));
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_EQ(server.connections().at(0).sni, "shop.example.test");
  EXPECT_EQ(server.appBytesReceived(), 0u);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].requestLine, "CONNECT shop.example.test:443 HTTP/1.1");
}

// Repeats the direct cases for both proxies, with and without Basic: four rounds, or two when
// tinyproxy is missing. Captures, an http address, a refused port and a silent server must give
// the same results as without a proxy.
TEST(CertificateExtractingClient, NetworkCasesOnceMoreThroughBothProxies) {
  fixtures::Pki pki;
  auto chain = pki.chain(pki.leaf("localhost"));
  fixtures::TlsServer server({.chain = chain});
  fixtures::SilentListener silent;
  auto ldapChain = aiaChain(pki, {{fixtures::AiaMethod::CaIssuers, "ldap://127.0.0.1/cn=root"}});
  fixtures::TlsServer ldapServer({.chain = {ldapChain.leaf, ldapChain.intermediate}});
  // The ldap location cannot be downloaded, so the root of that chain comes from this list. It
  // stays in force for all rounds.
  TrustedCertificates trusted({pki.root()});

  for (bool tiny : {false, true}) {
    if (tiny && !fixtures::Tinyproxy::available()) {
      std::cout << "tinyproxy not installed, skipping its round\n";
      continue;
    }
    for (bool withCredentials : {false, true}) {
      std::string label = std::string(tiny ? "tinyproxy" : "fixture proxy") + (withCredentials ? " with Basic" : "");
      // The same credentials serve as demand and as answer. The set without a colon is used, since
      // both proxies have to accept it.
      auto required = withCredentials ? std::optional(kTinyCredentials) : std::nullopt;
      ProxyUnderTest proxy;
      if (tiny)
        proxy.tinyproxy = std::make_unique<fixtures::Tinyproxy>(fixtures::TinyproxyOptions{.basic = required});
      else
        proxy.fixture = std::make_unique<fixtures::ConnectProxy>(fixtures::ConnectProxyOptions{.basic = required});
      auto builder = resolving(300).withProxy(Proxy::http("127.0.0.1", proxy.port()));
      if (required) builder.withPasswordAuthentication(credentials(*required));
      auto client = builder.build();

      // The server outlives the rounds, so counts are compared with a baseline: the first round
      // goes from 0 to 2 handshakes, the next from 2 to 4.
      int handshakes = server.handshakeCount();
      EXPECT_EQ(client.get(httpsUrl(server.port())), toPlatform(chain)) << label;
      EXPECT_EQ(client.get("HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/"), toPlatform(chain)) << label;
      ASSERT_TRUE(server.waitForConnections(handshakes + 2)) << label;
      EXPECT_EQ(server.handshakeCount(), handshakes + 2) << label;
      EXPECT_EQ(server.reusedCount(), 0) << label;

      int accepted = server.acceptCount();
      // Tinyproxy gives no request count, so 0 is a mere filler there and the comparison below is
      // limited to the fixture.
      std::size_t proxied = proxy.fixture ? proxy.fixture->requests().size() : 0;
      EXPECT_TRUE(client.get("http://127.0.0.1:" + std::to_string(server.port()) + "/").empty()) << label;
      // An http address must reach neither the server nor the proxy, so both counts stay where
      // they were.
      EXPECT_EQ(server.acceptCount(), accepted) << label;
      if (proxy.fixture) {
        EXPECT_EQ(proxy.fixture->requests().size(), proxied) << label;
      }

      EXPECT_EQ(client.get(httpsUrl(ldapServer.port())),
                toPlatform({ldapChain.leaf, ldapChain.intermediate, pki.root()}))
          << label;

      // Here the proxy is the one that meets the closed port, yet the caller must see the same
      // message as on a direct connection.
      auto refused = httpsUrl(fixtures::closedPort());
      EXPECT_EQ(failureMessage([&] { client.get(refused); }), "Failed getting certificate from: [" + refused + "]")
          << label;

      // Opened after the failing capture above, so that the time-out entry is the only one
      // expected.
      LogCapture capture({kLogger});
      EXPECT_TRUE(client.get(httpsUrl(silent.port())).empty()) << label;
      EXPECT_EQ(capture.texts(), std::vector<std::string>{kTimeOutEntry}) << label;
    }
  }
  EXPECT_EQ(server.appBytesReceived(), 0u);
}
