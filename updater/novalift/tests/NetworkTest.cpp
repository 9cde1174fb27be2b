// The update-server protocol over loopback HTTPS: retries, redirects, TLS checks, proxies.
#include <gtest/gtest.h>

#include "testing/ConnectProxy.hpp"
#include "testing/Tinyproxy.hpp"
#include "updater/novalift/UpdateEinstellungen.hpp"
#include "updater/novalift/tests/TestRuntime.hpp"
#include "updater/novalift/tests/UpdateCatalog.hpp"
#include "updater/novalift/tests/UpdateServer.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"

using namespace UpdateRoutinen;
using fixtures::HttpAnswer;
using novalift_test::TestRuntime;
using novalift_test::UpdateCatalog;
using novalift_test::UpdateServer;

namespace {

novalift_test::FileOptions Bare() {
  novalift_test::FileOptions o;
  o.bare = true;
  return o;
}

std::string IniFor(const std::string& base, const std::string& more = "") {
  return "[Config]\nBaseURL=" + base + "\n" + more + "\n[Prg]\nQuayhand=2023\n";
}

TEST(Protocol, UpdateInformationRetriesRedirectsAndFailures) {
  std::string good = updater::testsupport::Bzip2("[Prg]\nQuayhand=2023\n");
  struct Case {
    const char* what;
    std::vector<HttpAnswer> current;
    std::vector<HttpAnswer> moved;
    bool ok;
    int retries;
    std::string failure;  // status and text of the failure entry, "" on success
  };
  const std::vector<Case> cases = {
      {"500 three times, then 200",
       {HttpAnswer::withStatus(500), HttpAnswer::withStatus(500), HttpAnswer::withStatus(500), HttpAnswer::ok(good)},
       {},
       true,
       3,
       ""},
      {"500 four times", {HttpAnswer::withStatus(500)}, {}, false, 3, "500\r\nHTTP-Fehlertext: Internal Server Error"},
      {"400 then 200", {HttpAnswer::withStatus(400), HttpAnswer::ok(good)}, {}, true, 1, ""},
      {"503 is not repeated",
       {HttpAnswer::withStatus(503)},
       {},
       false,
       0,
       "503\r\nHTTP-Fehlertext: Service Unavailable"},
      {"no answer counts as 500", {HttpAnswer::closeWithoutAnswer()}, {}, false, 3, "500\r\nHTTP-Fehlertext: "},
      {"one redirect", {HttpAnswer::redirect(302, "")}, {HttpAnswer::ok(good)}, true, 0, ""},
      {"a second redirect ends it",
       {HttpAnswer::redirect(301, "")},
       {HttpAnswer::redirect(302, "/elsewhere")},
       false,
       0,
       "302\r\nHTTP-Fehlertext: Found"},
  };
  for (const auto& c : cases) {
    UpdateServer s;
    std::vector<HttpAnswer> current = c.current;
    for (auto& a : current)
      if (a.status == 301 || a.status == 302) a = HttpAnswer::redirect(a.status, s.Base() + "moved");
    s.Server.route("/upd/current", current);
    if (!c.moved.empty()) s.Server.route("/upd/moved", c.moved);
    TestRuntime t(IniFor(s.Base()));
    EXPECT_EQ(FetchUpdateInfo(t.Rt), c.ok) << c.what;
    std::string url = UpdateInfoUrl(t.Rt);
    auto m = t.Messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], "Suche nach Programmaktualisierungen: Vorab=0, Default");
    size_t retries = 0;
    for (const auto& line : m)
      if (line.rfind("Wiederhole Download: (", 0) == 0) {
        ++retries;
        EXPECT_EQ(line.substr(line.find("): ") + 3), url);
      }
    EXPECT_EQ(retries, size_t(c.retries)) << c.what;
    EXPECT_EQ(t.Sleeper.Calls, std::vector<int>(c.retries, 1000)) << c.what;
    if (c.ok) {
      EXPECT_EQ(t.Folder.Read("current.ini"), "[Prg]\nQuayhand=2023\n") << c.what;
      EXPECT_EQ(m.size(), 1u + c.retries);
    } else {
      std::string prefix = "Update-Informationen konnten nicht geholt werden: HTTP-Fehlercode: ";
      EXPECT_EQ(m.back().substr(0, prefix.size() + c.failure.size()), prefix + c.failure) << c.what << m.back();
      EXPECT_FALSE(t.Folder.Exists("current.ini"));
    }
  }
}

TEST(Protocol, OversizedUpdateInformationIsRefusedAndTheOldFileKept) {
  UpdateServer s;
  // 64 MiB and one byte once decompressed: a few kilobytes on the wire.
  s.Server.route("/upd/current", HttpAnswer::ok(updater::testsupport::Bzip2(std::string((64u << 20) + 1, ';'))));
  TestRuntime t(IniFor(s.Base()));
  t.Folder.Write("current.ini", "[Prg]\nold=1\n");
  EXPECT_FALSE(FetchUpdateInfo(t.Rt));
  EXPECT_EQ(t.Folder.Read("current.ini"), "[Prg]\nold=1\n");
  EXPECT_EQ(t.Messages().back(),
            "Die Update-Datei \"" + t.Dir() +
                "current.ini\" konnte nicht dekomprimiert werden.\n\rVermutlich ist ein Fehler beim "
                "Download aufgetreten.\n\r\n\rBitte wiederholen Sie die Aktualisierung.");
}

TEST(Protocol, RequestFormUserAgentAndVerbatimFileTargets) {
  UpdateServer s;
  UpdateCatalog cat;
  cat.Program("Quayhand", "2023", "1.2").File("Neue Datei.txt", "eins").File("\xC3\x9C#1.txt", "zwei");
  cat.Serve(s.Server);
  TestRuntime t(IniFor(s.Base(), "LizenzDaten=Kunde 7"));
  ASSERT_TRUE(FetchUpdateInfo(t.Rt));
  ASSERT_TRUE(RunUpdate(t.Rt));
  auto reqs = s.Server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].requestLine,
            "GET /upd/current?exe=2025%2F06%2F25&win=Linux+Kernel+&prg=%7CQuayhand%7C&vorab=0&usr=Kunde+7 HTTP/1.1");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Novalift (2025/06/25): Kunde 7");
  EXPECT_TRUE(reqs[0].tls);
  EXPECT_EQ(reqs[1].requestLine, "GET " + cat.FileTarget("Neue Datei.txt") + " HTTP/1.1");
  EXPECT_EQ(reqs[2].requestLine, "GET /upd/\xC3\x9C#1.txt.bz2." + cat.EntryDigest("\xC3\x9C#1.txt") + " HTTP/1.1");
  EXPECT_EQ(t.Folder.Read("Neue Datei.txt"), "eins");
  EXPECT_EQ(t.Folder.Read("\xC3\x9C#1.txt"), "zwei");
}

TEST(Protocol, FileDownloadRetriesOnNewConnectionsAndReportsFailures) {
  UpdateServer s;
  UpdateCatalog cat;
  cat.Program("Quayhand", "2023", "1.2").File("a.txt", "A").File("b.txt", "B").File("c.txt", "C", Bare());
  cat.Serve(s.Server);
  s.Server.route(cat.FileTarget("a.txt"), {HttpAnswer::withStatus(400), HttpAnswer::withStatus(400),
                                           HttpAnswer::ok(updater::testsupport::Bzip2("A"))});
  s.Server.route(cat.FileTarget("b.txt"), HttpAnswer::withStatus(404));
  s.Server.route(cat.FileTarget("c.txt"), HttpAnswer::ok(updater::testsupport::Bzip2("C")));
  TestRuntime t(IniFor(s.Base()));
  ASSERT_TRUE(FetchUpdateInfo(t.Rt));
  s.Server.clearRecords();
  ASSERT_TRUE(RunUpdate(t.Rt));
  auto a = s.Server.requestsFor(cat.FileTarget("a.txt"));
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NE(a[0].connection, a[1].connection);
  EXPECT_NE(a[1].connection, a[2].connection);
  // Nothing is installed when one download fails; the good side file waits.
  EXPECT_FALSE(t.Folder.Exists("a.txt"));
  EXPECT_EQ(t.Folder.Read("a.txt.tmp"), "A");
  std::string base = s.Base();
  auto m = t.Messages();
  std::vector<std::string> want = {
      "Suche nach Programmaktualisierungen: Vorab=0, Default",
      "Wiederhole Download: (400): " + base + "a.txt.bz2." + cat.EntryDigest("a.txt"),
      "Wiederhole Download: (400): " + base + "a.txt.bz2." + cat.EntryDigest("a.txt"),
      "Update-Dateien konnten nicht geholt werden\n\rHTTP-Fehlercode: 404\r\nHTTP-Fehlertext: Not Found\r\nURL: " +
          base + "b.txt.bz2." + cat.EntryDigest("b.txt"),
      "Die Update-Datei \"" + t.Dir() +
          "c.txt.tmp\" konnte nicht verifiziert werden.\n\rVermutlich ist ein Fehler beim "
          "Download aufgetreten.\n\r\n\rBitte wiederholen Sie die Aktualisierung."};
  EXPECT_EQ(m, want);
  ASSERT_EQ(s.Server.requestsFor("/upd/c.txt.bz2.").size(), 1u);
  EXPECT_EQ(s.Server.requestsFor("/upd/c.txt.bz2.")[0].target, "/upd/c.txt.bz2.??");
  EXPECT_EQ(t.IniText(), IniFor(s.Base()));  // nothing recorded
}

TEST(Protocol, ServerIdentityIsVerifiedAndHttpsNeverFallsBackToHttp) {
  fixtures::Pki other;
  struct Case {
    const char* what;
    std::optional<fixtures::Cert> leaf;
  };
  fixtures::Pki pkiForName;
  for (auto& c :
       std::vector<Case>{{"foreign CA", other.leaf(fixtures::CertTemplate::server("update.invalid"))},
                         {"self-signed", fixtures::issue(fixtures::CertTemplate::server("update.invalid"), nullptr)}}) {
    UpdateServer s(c.leaf);
    s.Server.route("/upd/current", HttpAnswer::ok(updater::testsupport::Bzip2("[Prg]\n")));
    TestRuntime t(IniFor(s.Base()));
    EXPECT_FALSE(FetchUpdateInfo(t.Rt)) << c.what;
    EXPECT_EQ(s.Server.requests().size(), 0u) << c.what;
    EXPECT_NE(t.Messages().back().find("HTTP-Fehlercode: 500"), std::string::npos) << c.what;
  }
  {
    // A certificate for another name, from the trusted CA.
    UpdateServer s;
    fixtures::CertTemplate certTemplate = fixtures::CertTemplate::server("other.invalid");
    certTemplate.dnsNames = {"other.invalid"};
    certTemplate.ipAddresses = {};
    UpdateServer wrong(s.pki.leaf(certTemplate));
    wrong.pki.root().writePem(wrong.CaFile);
    TestRuntime t(IniFor(wrong.Base()));
    EXPECT_FALSE(FetchUpdateInfo(t.Rt));
    EXPECT_EQ(wrong.Server.requests().size(), 0u);
  }
  {
    UpdateServer s;
    s.Server.route("/upd/current", HttpAnswer::redirect(302, s.Server.url("/upd/plain")));
    s.Server.route("/upd/plain", HttpAnswer::ok(updater::testsupport::Bzip2("[Prg]\n")));
    TestRuntime t(IniFor(s.Base()));
    EXPECT_FALSE(FetchUpdateInfo(t.Rt));
    EXPECT_TRUE(s.Server.requestsFor("/upd/plain").empty());
    EXPECT_EQ(t.Messages().back(),
              "Update-Informationen konnten nicht geholt werden: HTTP-Fehlercode: 500\r\nHTTP-Fehlertext: Unsichere "
              "Adresse abgelehnt");
  }
}

TEST(Protocol, OnlyHttpAndHttpsAreSpokenAndTheConfiguredSchemeIsUsedAsGiven) {
  fixtures::HttpServer plain;
  plain.route("/x", HttpAnswer::ok("x"));
  fixtures::ConnectProxy proxy({.defaultForwardPort = plain.port()});
  for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                 plain.url("/x?a b"), plain.url("/x\r\nX-Injected: 1")}) {
    UpdateEinstellungen::CurlHttpClient c;
    c.ProxyHost = "127.0.0.1";
    c.ProxyPort = std::to_string(proxy.port());
    c.Get(url);
    EXPECT_EQ(c.Status(), 500) << url;
    EXPECT_EQ(c.StatusText(), "Unsichere Adresse abgelehnt") << url;
  }
  EXPECT_EQ(proxy.connectionCount(), 0);
  EXPECT_EQ(plain.connectionCount(), 0);
  // Plain http to any host, through the proxy in absolute form; user information goes to the
  // server as Basic authentication and never into the proxy's request line.
  UpdateEinstellungen::CurlHttpClient c;
  c.ProxyHost = "127.0.0.1";
  c.ProxyPort = std::to_string(proxy.port());
  c.Get("http://nutzer:p%40ss@update.invalid/x");
  EXPECT_EQ(c.Status(), 200);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://update.invalid/x");
  ASSERT_EQ(plain.requests().size(), 1u);
  EXPECT_EQ(plain.requests()[0].header("Authorization"), "Basic bnV0emVyOnBAc3M=");  // nutzer:p@ss
  // A configured plain http address is followed by one redirect on plain http; the password
  // of the address stays out of the log.
  std::string base = "http://nutzer:geheim@" + plain.url("/").substr(7);
  TestRuntime t("[Config]\nBaseURL=" + base + "\n");
  plain.route("/current", {HttpAnswer::withStatus(500), HttpAnswer::redirect(302, plain.url("/info"))});
  plain.route("/info", HttpAnswer::ok(updater::testsupport::Bzip2("[Prg]\n")));
  EXPECT_TRUE(FetchUpdateInfo(t.Rt));
  EXPECT_EQ(t.Folder.Read("current.ini"), "[Prg]\n");
  EXPECT_EQ(t.Messages().at(1), "Wiederhole Download: (500): http://***@" + UpdateInfoUrl(t.Rt).substr(21));
  EXPECT_EQ(t.Folder.LogText().find("geheim"), std::string::npos);
}

TEST(Protocol, ProxyWithBasicAuthenticationAndNoproxy) {
  UpdateServer s;
  s.Server.route("/upd/current", HttpAnswer::ok(updater::testsupport::Bzip2("[Prg]\n")));
  fixtures::ConnectProxy proxy(
      {.basic = fixtures::ProxyCredentials{"nutzer", "p:w@rd"}, .defaultConnectPort = s.Server.tlsPort()});
  std::string base = "https://update.invalid:" + std::to_string(s.Server.tlsPort()) + "/upd/";
  std::string proxyIni = "[Proxy]\nHost=127.0.0.1\nPort=" + std::to_string(proxy.port()) + "\nLogin=nutzer\nPassword=";

  TestRuntime good(IniFor(base) + proxyIni + "p:w@rd\n");
  EXPECT_TRUE(FetchUpdateInfo(good.Rt));
  auto pr = proxy.requests();
  ASSERT_FALSE(pr.empty());
  EXPECT_EQ(pr.back().method, "CONNECT");
  EXPECT_EQ(pr.back().target, "update.invalid:" + std::to_string(s.Server.tlsPort()));
  EXPECT_EQ(pr.back().credentials, (fixtures::ProxyCredentials{"nutzer", "p:w@rd"}));
  ASSERT_EQ(s.Server.requests().size(), 1u);
  EXPECT_FALSE(s.Server.requests()[0].header("Proxy-Authorization"));
  EXPECT_EQ(good.Folder.LogText().find("p:w@rd"), std::string::npos);

  TestRuntime wrong(IniFor(base) + proxyIni + "falsch\n");
  EXPECT_FALSE(FetchUpdateInfo(wrong.Rt));
  EXPECT_EQ(wrong.Messages().back().substr(0, 72),
            "Update-Informationen konnten nicht geholt werden: HTTP-Fehlercode: 407\r\n");

  // noproxy: the proxy sees nothing and update.invalid cannot be reached directly.
  int before = proxy.connectionCount();
  TestRuntime direct(IniFor(s.Base()) + proxyIni + "p:w@rd\n");
  direct.Rt.State.UseProxy = false;
  ::setenv("https_proxy", proxy.url().c_str(), 1);
  ::setenv("ALL_PROXY", proxy.url().c_str(), 1);
  EXPECT_TRUE(FetchUpdateInfo(direct.Rt));
  EXPECT_EQ(proxy.connectionCount(), before);
  TestRuntime noSection(IniFor(s.Base()));
  EXPECT_TRUE(FetchUpdateInfo(noSection.Rt));
  EXPECT_EQ(proxy.connectionCount(), before);
  ::unsetenv("https_proxy");
  ::unsetenv("ALL_PROXY");
}

// The same road through an independent proxy implementation, so that our fixture is not the only
// proxy the client has been seen to work with.
TEST(Protocol, ThroughAnIndependentProxyWithBasicAuthentication) {
  if (!fixtures::Tinyproxy::available()) GTEST_SKIP() << "tinyproxy not installed";
  UpdateServer s;
  s.Server.route("/upd/current", HttpAnswer::ok(updater::testsupport::Bzip2("[Prg]\n")));
  fixtures::Tinyproxy proxy({.basic = fixtures::ProxyCredentials{"nutzer", "geheim"}});
  std::string proxyIni = "[Proxy]\nHost=127.0.0.1\nPort=" + std::to_string(proxy.port()) + "\nLogin=nutzer\nPassword=";

  TestRuntime good(IniFor(s.Base()) + proxyIni + "geheim\n");
  EXPECT_TRUE(FetchUpdateInfo(good.Rt)) << proxy.log();
  ASSERT_EQ(s.Server.requests().size(), 1u);
  EXPECT_TRUE(s.Server.requests()[0].tls);
  EXPECT_FALSE(s.Server.requests()[0].header("Proxy-Authorization"));

  TestRuntime wrong(IniFor(s.Base()) + proxyIni + "falsch\n");
  EXPECT_FALSE(FetchUpdateInfo(wrong.Rt));
  EXPECT_EQ(s.Server.requests().size(), 1u);
  // This proxy answers a refused login with 401 rather than 407; either way the code is reported.
  EXPECT_EQ(wrong.Messages().back().substr(0, 69),
            "Update-Informationen konnten nicht geholt werden: HTTP-Fehlercode: 40");
}

}  // namespace
