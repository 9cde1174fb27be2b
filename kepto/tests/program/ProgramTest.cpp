// The built program against loopback servers: every command and mode, outputs read back by
// openssl and keytool, the report and the PEM listing compared byte for byte.
#include <gtest/gtest.h>

#include <set>

#include "kepto/tests/support/KeptoRun.hpp"
#include "testing/ConnectProxy.hpp"
#include "testing/HttpServer.hpp"
#include "testing/Pki.hpp"
#include "testing/Ports.hpp"
#include "testing/TempDir.hpp"
#include "testing/TlsServer.hpp"

namespace nl::morvane::kepto::test {
namespace {

namespace fs = std::filesystem;
using fixtures::Cert;
using fixtures::TlsServer;

std::string url(const TlsServer& server, const std::string& host = "127.0.0.1", const std::string& path = "") {
  return "https://" + host + ":" + std::to_string(server.port()) + path;
}

// The PEM block of a certificate as the program writes it: two header lines, no final line feed.
std::string pemBlock(const Cert& cert) {
  std::string pem = cert.pem();
  if (!pem.empty() && pem.back() == '\n') pem.pop_back();
  return "subject=" + cert.subjectText() + "\nissuer=" + cert.issuerText() + "\n" + pem;
}

struct Entry {
  std::string url;
  std::vector<std::string> aliases;
};
// Builds the expected statistics text byte for byte. An address with no certificates still gets
// its line, with count 0 and no aliases below it, while the duplicate section is left out
// altogether when there are none. The closing blank line lets a prefix comparison also prove that
// no further address follows.
std::string report(const std::vector<Entry>& entries, const std::vector<std::pair<int, std::string>>& duplicates = {}) {
  std::string text = "\nKepto statistics:\n- Certificate count\n\n";
  for (const auto& e : entries) {
    text += "  * " + std::to_string(e.aliases.size()) + ": " + e.url + "\n";
    for (const auto& a : e.aliases) text += "         [" + a + "]\n";
  }
  if (!duplicates.empty()) {
    text += "\n- Duplicate certificate count\n\n";
    for (const auto& [count, alias] : duplicates) text += "  * " + std::to_string(count) + ": [" + alias + "]\n";
  }
  return text + "\n";
}

// A set makes the comparison independent of the order in which the directory is read. A subfolder
// fails the test but is still listed, and a missing folder throws.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of a long output
  // is not scanned.
  return text.rfind(prefix, 0) == 0;
}

// Line feeds are allowed because the outputs checked here consist of lines. The cast matters where
// char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative and count as a control
// character.
bool noRawControls(const std::string& text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7f) return false;
  }
  return true;
}

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the cast before the call.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives each test a fresh working folder, a fresh certificate hierarchy and a way to run the
// program in that folder. The trust files live in a second folder, so that a listing of the
// working folder shows only what the program or the test itself put there.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // An empty certificate file and an empty directory stand in for the system's trust store.
    // OpenSSL reads their paths from the two environment variables set in kepto(), so results do
    // not depend on the certificates installed on the machine.
    fixtures::TempDir::writeFile(trust / "none.pem", "");
    fs::create_directories(trust / "dir");
  }

  // Relative destinations and default file names resolve against the working folder. The input
  // text becomes standard input; left empty, a prompt meets the end of input at once.
  KeptoResult kepto(const std::vector<std::string>& args, std::string input = "") {
    return runKepto(args, {.workingDirectory = work.path(),
                           .input = std::move(input),
                           .environment = {{"SSL_CERT_FILE", (trust / "none.pem").string()},
                                           {"SSL_CERT_DIR", (trust / "dir").string()}}});
  }
  // The SHA-256 fingerprint openssl reads from a certificate file, lower-case hex without colons.
  static std::string fingerprint(const fs::path& file, const std::string& form) {
    auto r = runTool({"openssl", "x509", "-inform", form, "-in", file.string(), "-noout", "-fingerprint", "-sha256"});
    std::string hex;
    // openssl prints a label, "=" and colon-separated pairs, so "AB:CD" becomes "abcd". Without
    // any "=", npos + 1 wraps to 0 and the whole output is filtered instead of substr throwing.
    for (char c : r.out.substr(r.out.find('=') + 1)) {
      if (std::isxdigit(static_cast<unsigned char>(c)))
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
  }
  // The password travels in the environment variable KP, which keytool reads because of the ":env"
  // suffix, and so stays off the command line.
  static std::string keytoolList(const fs::path& store, const std::string& type, const std::string& password) {
    return runTool({"keytool", "-list", "-keystore", store.string(), "-storetype", type, "-storepass:env", "KP"}, {},
                   {{"KP", password}})
        .out;
  }
  static int count(const std::string& text, const std::string& word) {
    int n = 0;
    // Continues after the end of each match, so overlapping matches count once. The word must not
    // be empty, or the position would never advance.
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
  }

  fixtures::TempDir work{"kepto-work-"};
  fixtures::TempDir trust{"kepto-trust-"};
  // The order of these members matters: the leaf is issued by pki, and the chain is built from
  // both, so each must be declared after what it uses.
  fixtures::Pki pki;
  Cert leaf = pki.leaf("localhost");
  std::vector<Cert> chain = pki.chain(leaf);
  std::string leafAlias = "cn=localhost", intermediateAlias = "cn=fixture-intermediate-ca",
              rootAlias = "cn=fixture-root-ca";
};

TEST_F(ProgramTest, PrintListsTheChainExactlyAndSendsNothingButTheHandshake) {
  TlsServer server({.chain = chain});
  auto r = kepto({"print", "-u", url(server), "-f", "pem"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The delimiter stands only between certificates. A chain of three therefore shows it twice, and
  // the last block is followed by two line feeds instead.
  std::string delimiter = "\n\n<========== Next certificate for " + url(server) + " ==========>\n\n";
  EXPECT_EQ(r.out, report({{url(server), {leafAlias, intermediateAlias, rootAlias}}}) +
                       "Certificates for url = " + url(server) + "\n\n" + pemBlock(chain[0]) + delimiter +
                       pemBlock(chain[1]) + delimiter + pemBlock(chain[2]) + "\n\n");
  // The server runs alongside the program, so its counters are read only after this wait has
  // succeeded.
  ASSERT_TRUE(server.waitForConnections(1));
  EXPECT_EQ(server.handshakeCount(), 1);
  // Zero application bytes shows that the program completes the handshake and then sends no
  // request.
  EXPECT_EQ(server.appBytesReceived(), 0u);

  // The text rendering, and the same server under two paths captured once.
  auto text = kepto({"print", "-u", url(server, "127.0.0.1", "/a"), "-u", url(server, "127.0.0.1", "/b")});
  EXPECT_EQ(text.status, 0) << text.err;
  // Only the first path is listed. The report text ends in a blank line right after that entry, so
  // an entry for "/b" would break the prefix.
  EXPECT_TRUE(
      (startsWith(text.out, report({{url(server, "127.0.0.1", "/a"), {leafAlias, intermediateAlias, rootAlias}}}))));
  EXPECT_NE(text.out.find("localhost"), std::string::npos);
  // The output ends in exactly three line feeds: the last three characters are line feeds and the
  // one before them is not.
  EXPECT_EQ(text.out.substr(text.out.size() - 3), "\n\n\n");
  EXPECT_NE(text.out[text.out.size() - 4], '\n');
  ASSERT_TRUE(server.waitForConnections(2));
  // The count rises from 1 to 2, so the two addresses of this run shared a single handshake.
  EXPECT_EQ(server.handshakeCount(), 2);
}

TEST_F(ProgramTest, TimeOutsAreEmptyAndFailuresEndTheRunWithStatusOne) {
  TlsServer server({.chain = {leaf}});
  fixtures::SilentListener silent;
  std::string silentUrl = "https://" + silent.hostPort();
  // Three outcomes share one successful run: a listener that never answers, a working server and a
  // plain http address. The first and last are reported with count 0 and get no "Certificates for
  // url" section. The format name is accepted in upper case too.
  auto r = kepto({"print", "-t", "300", "-u", silentUrl, "-u", url(server), "-u", "http://127.0.0.1:1/", "-f", "PEM"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, report({{silentUrl, {}}, {url(server), {leafAlias}}, {"http://127.0.0.1:1/", {}}}) +
                       "Certificates for url = " + url(server) + "\n\n" + pemBlock(leaf) + "\n\n");
  // The lower bound shows that the run really waited for the time-out given with -t; the upper
  // one, that it did not fall back to a much longer wait.
  EXPECT_GE(r.elapsed.count(), 300);
  EXPECT_LT(r.elapsed.count(), 5000);

  TlsServer later({.chain = {leaf}});
  std::string closed = "https://127.0.0.1:" + std::to_string(fixtures::closedPort());
  // A refused connection, unlike a time-out, ends the whole run. The closed address comes first,
  // so the second server must see no hello, and neither statistics nor files may appear.
  auto failed = kepto({"export", "der", "-u", closed, "-u", url(later)});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("Failed getting certificate from: [" + closed + "]"), std::string::npos) << failed.err;
  EXPECT_EQ(later.helloCount(), 0);
  EXPECT_TRUE(namesIn(work.path()).empty());
}

TEST_F(ProgramTest, TheIssuerOfTheLastCertificateIsFetchedUnlessResolutionIsOff) {
  fixtures::HttpServer http;
  http.route("/root.cer", fixtures::HttpAnswer::ok(pki.root().derString(), "application/pkix-cert"));
  fixtures::CertTemplate intermediateTemplate = fixtures::CertTemplate::ca("Served Intermediate", 0);
  // The HTTP server has to exist before the intermediate is issued, because its address is written
  // into the certificate as the place to fetch the issuer from.
  intermediateTemplate.addCaIssuers(http.url("/root.cer"));
  Cert intermediate = fixtures::issue(intermediateTemplate, &pki.root());
  Cert servedLeaf = fixtures::issue(fixtures::CertTemplate::server("localhost"), &intermediate);
  // The root is left out of the served chain, so it can reach the report only by being fetched.
  TlsServer server({.chain = {servedLeaf, intermediate}});

  auto resolved = kepto({"print", "-u", url(server), "--resolve-ca=true"});
  EXPECT_EQ(resolved.status, 0) << resolved.err;
  EXPECT_TRUE((startsWith(resolved.out, report({{url(server), {leafAlias, "cn=served-intermediate", rootAlias}}}))))
      << resolved.out;
  EXPECT_EQ(http.requestsFor("/root.cer").size(), 1u);

  // Given without a value, the option switches resolution off. The request count staying at 1
  // shows that this second run fetched nothing.
  auto plain = kepto({"print", "-u", url(server), "--resolve-ca"});
  EXPECT_TRUE((startsWith(plain.out, report({{url(server), {leafAlias, "cn=served-intermediate"}}})))) << plain.out;
  EXPECT_EQ(http.requestsFor("/root.cer").size(), 1u);
}

TEST_F(ProgramTest, ThroughAProxyWithThePasswordReadFromStandardInput) {
  TlsServer server({.chain = chain});
  fixtures::ConnectProxy proxy({.basic = fixtures::ProxyCredentials{"u", "pa55word"}});
  // The password option comes last and has no value, which makes the program prompt and take the
  // line from standard input. Trace logging is on so that the check for leaked secrets below
  // covers the most talkative output.
  auto r = kepto({"-Dkepto.log.level=trace", "print", "-u", url(server), "--proxy-host", "127.0.0.1", "--proxy-port",
                  std::to_string(proxy.port()), "--proxy-user", "u", "--proxy-password"},
                 "pa55word\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE((startsWith(r.out, report({{url(server), {leafAlias, intermediateAlias, rootAlias}}})))) << r.out;
  // The first CONNECT may come without credentials and be answered with 407, so it is enough that
  // one request carries the right pair.
  bool authenticated = false;
  for (const auto& request : proxy.requests()) {
    EXPECT_EQ(request.method, "CONNECT");
    if (request.credentials == fixtures::ProxyCredentials{"u", "pa55word"}) authenticated = true;
  }
  EXPECT_TRUE(authenticated);
  // The prompt belongs on standard error; on standard output it would spoil the report, which is
  // compared from its first character.
  EXPECT_NE(r.err.find("Enter value for --proxy-password (Password for authenticating the user for the given proxy): "),
            std::string::npos);
  for (const std::string& secret : {std::string("pa55word"), std::string("dTljHIX0v67dDZ==")}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
  }

  // A proxy host without a port: a direct connection.
  auto direct = kepto({"print", "-u", url(server), "--proxy-host", "127.0.0.1"});
  EXPECT_EQ(direct.status, 0) << direct.err;
  EXPECT_EQ(proxy.requests().size(), 2u);  // the 407 and the authenticated CONNECT above only
}

TEST_F(ProgramTest, DerExportsAreReadBackByOpenssl) {
  // Both servers present the same two certificates, so the run captures 4, of which 2 are distinct
  // and 2 are repeats.
  TlsServer first({.chain = {leaf, pki.intermediate()}});
  TlsServer second({.chain = {leaf, pki.intermediate()}});
  auto r = kepto({"export", "der", "-u", url(first), "-u", url(second), "-d", "per-cert"});
  EXPECT_EQ(r.status, 0) << r.err;
  fs::path folder = work / "per-cert";
  // Repeated certificates are still exported. The clash counter starts at 0, so the second leaf
  // gets the suffix "-0" and not "-1".
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{leafAlias + ".crt", intermediateAlias + ".crt",
                                                    leafAlias + "-0.crt", intermediateAlias + "-0.crt"}));
  EXPECT_EQ(fingerprint(folder / (leafAlias + "-0.crt"), "DER"), leaf.sha256Hex());
  EXPECT_EQ(fingerprint(folder / (intermediateAlias + ".crt"), "DER"), pki.intermediate().sha256Hex());
  // Each duplicate count is 1 although the certificate was seen twice, because only the further
  // occurrences count. The intermediate is expected before the leaf here, the reverse of the
  // capture order.
  EXPECT_NE(
      r.out.find(report({{url(first), {leafAlias, intermediateAlias}}, {url(second), {leafAlias, intermediateAlias}}},
                        {{1, intermediateAlias}, {1, leafAlias}}) +
                 "Extracted 4 certificates, while also filtering out 2 duplicates which resulted into 2 unique "
                 "certificates.\nIt has been exported to " +
                 folder.string() + "\n"),
      std::string::npos)
      << r.out;

  auto combined = kepto({"export", "der", "-u", url(first), "-u", url(second), "-c", "-d", "bundles"});
  EXPECT_EQ(combined.status, 0) << combined.err;
  EXPECT_EQ(namesIn(work / "bundles"), (std::set<std::string>{"127-0-0-1.p7b", "127-0-0-1-0.p7b"}));
  auto listed = runTool(
      {"openssl", "pkcs7", "-inform", "DER", "-in", (work / "bundles/127-0-0-1-0.p7b").string(), "-print_certs"});
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_EQ(count(listed.out, "-----BEGIN CERTIFICATE-----"), 2);
  EXPECT_NE(listed.out.find("subject=CN = localhost"), std::string::npos) << listed.out;

  // A single address exported combined, without a destination, produces one file named after the
  // host in the working folder, and the summary names that file instead of a folder.
  auto single = kepto({"export", "der", "-u", url(first, "localhost"), "--combined=true"});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_TRUE(fs::exists(work / "localhost.p7b"));
  EXPECT_NE(single.out.find("It has been exported to " + (work / "localhost.p7b").string() + "\n"), std::string::npos);
}

TEST_F(ProgramTest, PemExportsWithAndWithoutHeaders) {
  TlsServer server({.chain = chain});
  auto r = kepto({"export", "pem", "-u", url(server, "localhost"), "-c"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string combined = fixtures::TempDir::readFile(work / "localhost.crt");
  // Blocks are joined by one line feed and the file ends without one.
  EXPECT_EQ(combined, pemBlock(chain[0]) + "\n" + pemBlock(chain[1]) + "\n" + pemBlock(chain[2]));
  auto stored = runTool({"openssl", "storeutl", "-noout", "-certs", (work / "localhost.crt").string()});
  EXPECT_NE(stored.out.find("Total found: 3"), std::string::npos) << stored.out;
  // openssl x509 reads only the first certificate of a file, so a match with the leaf also
  // confirms that the chain starts with it.
  EXPECT_EQ(fingerprint(work / "localhost.crt", "PEM"), leaf.sha256Hex());

  // Given without a value, the option turns the header lines off. Neither level of "new/folder"
  // exists beforehand, so the export has to create both.
  auto bare = kepto({"export", "pem", "-u", url(server), "--include-header", "-d", "new/folder"});
  EXPECT_EQ(bare.status, 0) << bare.err;
  for (const auto& [alias, cert] :
       {std::pair{leafAlias, chain[0]}, {intermediateAlias, chain[1]}, {rootAlias, chain[2]}}) {
    std::string file = fixtures::TempDir::readFile(work / "new/folder" / (alias + ".crt"));
    // The fixture's PEM text ends in a line feed and the exported file does not, hence the one
    // added for the comparison.
    EXPECT_EQ(file + "\n", cert.pem());
  }
}

TEST_F(ProgramTest, TrustStoresAreCreatedAndExtendedInPlace) {
  // keytool comes with the Java runtime that scripts/setup installs.
  if (runTool({"keytool", "-help"}).status < 0) GTEST_SKIP() << "keytool is not installed";
  TlsServer server({.chain = chain});
  for (std::string command : {"jks", "pkcs12", "p12"}) {
    std::string file = command == "jks" ? "truststore.jks" : "truststore.p12";
    // "pkcs12" and "p12" write the same file. Without the removal, the third round would extend
    // the store of the second and not show that it can create one.
    fs::remove(work / file);
    auto r = kepto({"export", command, "-u", url(server), "-u", url(server, "localhost")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string listing = keytoolList(work / file, command == "jks" ? "JKS" : "PKCS12", "plomvard");
    // Two addresses with the same chain of three yield six captured certificates, but only three
    // entries.
    EXPECT_EQ(count(listing, "trustedCertEntry"), 3) << listing;
    EXPECT_NE(r.out.find("It has been exported to " + (work / file).string() + "\n"), std::string::npos);
  }

  // Stores made by keytool, with a key entry, gain the captured certificates and keep the key.
  for (std::string type : {"JKS", "PKCS12"}) {
    fs::path store = work / ("made-by-keytool." + type);
    auto made = runTool({"keytool", "-genkeypair", "-alias", "mykey", "-keyalg", "EC", "-dname", "CN=Own Key",
                         "-keystore", store.string(), "-storetype", type, "-storepass:env", "KP", "-keypass:env", "KP"},
                        {}, {{"KP", "changeit"}});
    ASSERT_EQ(made.status, 0) << made.out;
    std::string before = fixtures::TempDir::readFile(store);
    // No -p is given, so the default password is tried on a store made with another one. The run
    // must fail and leave the store unchanged to the byte.
    auto wrong = kepto({"export", type == "JKS" ? "jks" : "pkcs12", "-u", url(server), "-d", store.string()});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(fixtures::TempDir::readFile(store), before);

    auto r =
        kepto({"export", type == "JKS" ? "jks" : "pkcs12", "-u", url(server), "-d", store.string(), "-p", "changeit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string listing = keytoolList(store, type, "changeit");
    EXPECT_EQ(count(listing, "trustedCertEntry"), 3) << listing;
    // Compared in upper case so that the check does not depend on how keytool capitalises the
    // entry type.
    EXPECT_EQ(count(upper(listing), "PRIVATEKEYENTRY"), 1) << listing;
  }
}

TEST_F(ProgramTest, HostileSubjectsReachNeitherOtherFoldersNorTheTerminalRaw) {
  // Each subject gets its own certificate from the intermediate, so one server can present all
  // five names in a single chain.
  auto make = [&](const fixtures::Name& subject) {
    return fixtures::issue(fixtures::CertTemplate{.subject = subject}, &pki.intermediate());
  };
  using fixtures::Name;
  Cert slash = make(Name::cn("a/b")), dots = make(Name::cn("../../../x")),
       lineBreak = make(Name::cn("x\n-----BEGIN CERTIFICATE-----\nAAAA"));
  Cert controls = make(Name::cn("\x1b[31mred\x07\x7f")), longName = make(Name::cn(std::string(300, 'w')));
  // The certificates do not form a real chain; the server needs only the key that belongs to the
  // first one.
  TlsServer server({.chain = {slash, dots, lineBreak, controls, longName}, .key = slash.key()});

  fs::create_directories(work / "out");
  auto der = kepto({"export", "der", "-u", url(server), "-d", "out/der"});
  EXPECT_EQ(der.status, 0) << der.err;
  auto names = namesIn(work / "out/der");
  // Five files for five certificates means that no name overwrote another.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_TRUE(names.count("cn=a%2Fb.crt"));
  // For "../../../x" the full stops vanish and each slash becomes "%2F", leaving a plain file name
  // with no path in it.
  EXPECT_TRUE(names.count("cn=%2F%2F%2Fx.crt"));
  for (const auto& name : names) {
    // Many file systems limit a name to 255 bytes, which the subject of 300 letters would exceed
    // if used whole.
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(noRawControls(name)) << name;
  }
  // The parent folder may hold nothing but "der"; a name that climbed one level up would appear
  // here as a second entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(work / "out"), fs::directory_iterator()), 1);
  EXPECT_TRUE(noRawControls(der.out)) << der.out;

  auto pem = kepto({"export", "pem", "-u", url(server), "-d", "out/pem"});
  EXPECT_EQ(pem.status, 0) << pem.err;
  for (const auto& entry : fs::directory_iterator(work / "out/pem")) {
    auto stored = runTool({"openssl", "storeutl", "-noout", "-certs", entry.path().string()});
    // One subject contains a line feed and a BEGIN line. Finding exactly one certificate in each
    // file shows that the header lines did not turn it into a second PEM block.
    EXPECT_NE(stored.out.find("Total found: 1"), std::string::npos) << entry.path() << stored.out;
    std::string content = fixtures::TempDir::readFile(entry.path());
    EXPECT_TRUE(noRawControls(content)) << content;
  }

  for (std::string format : {"pem", "x509"}) {
    auto printed = kepto({"print", "-u", url(server), "-f", format});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(noRawControls(printed.out)) << printed.out;
    // Control characters are shown as a backslash, "x" and two upper-case hex digits, so the byte
    // 0x1b appears as the four characters "\x1B" and the terminal never receives it.
    EXPECT_NE(printed.out.find("[cn=\\x1B[31mred\\x07\\x7F]"), std::string::npos) << printed.out;
  }
}

TEST_F(ProgramTest, CommandLineErrorsExitWithTwoAndPrintNothingOnStandardOutput) {
  // Covers no command, an export without a type, the help option and an unsupported format; all
  // four, help included, put the usage on standard error and end with 2.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {"export"}, {"print", "-h"}, {"print", "-u", "x", "-f", "der"}}) {
    auto r = kepto(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: kepto"), std::string::npos) << r.err;
  }
  // The password prompt with standard input at its end: a command-line error, nothing captured.
  auto ended = kepto({"export", "jks", "-u", "http://127.0.0.1:1/", "--proxy-password"});
  EXPECT_EQ(ended.status, 2);
  EXPECT_NE(ended.err.find("No value for '--proxy-password': input ended"), std::string::npos) << ended.err;
  EXPECT_FALSE(fs::exists(work / "truststore.jks"));
}

}  // namespace
}  // namespace nl::morvane::kepto::test
