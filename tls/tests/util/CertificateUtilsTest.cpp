#include "tls/util/CertificateUtils.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "testing/TempDir.hpp"
#include "tls/platform/core/Codec.hpp"
#include "tls/platform/log/LogCapture.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/tests/trustmanager/TrustManagerFakes.hpp"

using nl::morvane::ssl::util::CertificateUtils;
using tmtest::toPlatform;
using tls::platform::x509::X509Certificate;
using fixtures::Name;
using fixtures::StrType;
using tls::test::selfSigned;

namespace {

// Splits at line feeds only, so a carriage return would stay in the line. A last line without a
// line feed still counts as a line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A certificate whose Base64 text has a length of 64k + remainder (remainder 0 or 4).
X509Certificate withBase64Remainder(std::size_t remainder) {
  for (int attempt = 0; attempt < 400; ++attempt) {
    // The subject length runs from 1 to 60 characters and starts over, which shifts the encoded
    // size until a fitting certificate turns up.
    X509Certificate c = selfSigned(Name::cn(std::string(1 + attempt % 60, 'x')));
    // Base64 turns each started group of three bytes into four characters: 288 bytes give 4 * 96 =
    // 384, remainder 0, and 289 bytes give 388, remainder 4.
    std::size_t base64Length = 4 * ((c.getEncoded().size() + 2) / 3);
    if (base64Length % 64 == remainder) return c;
  }
  throw std::runtime_error("no certificate of the wanted size");
}

TEST(CertificateUtilsPemTest, LayoutTable) {
  // These are the edges of wrapping at 64 characters: a last line that is exactly full, where a
  // stray empty line could slip in, and one with the smallest possible rest.
  for (std::size_t remainder : {0u, 4u}) {
    X509Certificate c = withBase64Remainder(remainder);
    std::string pem = CertificateUtils::convertToPem(c);
    EXPECT_NE(pem.back(), '\n');
    EXPECT_EQ(pem.find('\r'), std::string::npos);

    auto lines = splitLines(pem);
    // Subject, issuer, BEGIN, at least one line of Base64 and END make five.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "subject=" + c.getSubjectX500Principal().getName());
    EXPECT_EQ(lines[1], "issuer=" + c.getIssuerX500Principal().getName());
    EXPECT_EQ(lines[2], "-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");

    std::string body;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
      // The body runs from index 3 to the line before END. With ten lines that is 3 to 8, and i =
      // 8 is the last one, the only one allowed to be shorter than 64.
      bool last = i + 2 == lines.size();
      if (!last) {
        EXPECT_EQ(lines[i].size(), 64u) << "line " << i;
      }
      body += lines[i];
    }
    EXPECT_EQ(lines[lines.size() - 2].size(), remainder == 0 ? 64u : 4u);
    EXPECT_EQ(body, tls::platform::core::base64Encode(c.getEncoded()));

    // The block below the two header lines decodes back to the same certificate.
    std::string block = pem.substr(pem.find("-----BEGIN"));
    EXPECT_EQ(tls::platform::x509::CertificateFactory::generateCertificates(std::vector<std::uint8_t>(block.begin(), block.end())),
              std::vector<X509Certificate>{c});
  }
  // An empty list gives an empty list of texts, not one text without content.
  EXPECT_TRUE(CertificateUtils::convertToPem(std::vector<X509Certificate>{}).empty());
}

TEST(CertificateUtilsPemTest, HeaderLinesNameSubjectAndIssuerAndListKeepsOrder) {
  fixtures::Pki pki;
  auto chain = toPlatform(pki.chain(pki.leaf("shop.example.test")));
  auto pems = CertificateUtils::convertToPem(chain);
  ASSERT_EQ(pems.size(), 3u);
  EXPECT_EQ(splitLines(pems[0])[0], "subject=CN=shop.example.test");
  EXPECT_EQ(splitLines(pems[0])[1], "issuer=CN=Fixture Intermediate CA");
  // The chain runs from leaf to root, so the last text is the root's, which names itself as its
  // issuer.
  EXPECT_EQ(splitLines(pems[2])[0], "subject=CN=Fixture Root CA");
  EXPECT_EQ(splitLines(pems[2])[1], "issuer=CN=Fixture Root CA");
}

TEST(CertificateUtilsPemTest, ControlCharactersInNamesCannotBreakTheHeaderLine) {
  // If the line break in the name survived, the text would gain a forged issuer line naming a
  // trusted root.
  X509Certificate c = selfSigned(Name().add("CN", "evil\r\nissuer=CN=Trusted Root\x01"));
  std::string pem = CertificateUtils::convertToPem(c);
  auto lines = splitLines(pem);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("subject=CN=evil", 0), 0u) << lines[0];
  // The certificate is self-signed, so its real issuer line also begins with "evil". A forged
  // second line would begin with "issuer=CN=Trusted Root" and fail this check.
  EXPECT_EQ(lines[1].rfind("issuer=CN=evil", 0), 0u) << lines[1];
  EXPECT_EQ(pem.find('\r'), std::string::npos);
  EXPECT_EQ(pem.find('\x01'), std::string::npos);
}

TEST(CertificateUtilsAliasTest, AliasRuleTable) {
  struct Row {
    Name subject;
    std::string canonical;
    std::string alias;
  };
  // The alias is the canonical name with spaces turned into hyphens, commas into underscores, and
  // asterisks, dots, apostrophes and backslashes dropped. In the first row "acme\, inc." becomes
  // "acme_-inc": the backslash goes, but the comma it escaped still turns into an underscore.
  const std::vector<Row> rows = {
      {Name().add("C", "NL", StrType::Printable).add("O", "Acme, Inc.", StrType::Printable).add("CN", "*.Example Shop"),
       "cn=*.example shop,o=acme\\, inc.,c=nl", "cn=example-shop_o=acme_-inc_c=nl"},
      {Name().add("C", "NL", StrType::Printable).add("CN", "Harbour's  Edge"), "cn=harbour's edge,c=nl",
       "cn=harbours-edge_c=nl"},
      {Name::cn("Root CA 2"), "cn=root ca 2", "cn=root-ca-2"},
      {Name().add("CN", "a\\b*.c"), "cn=a\\\\b*.c", "cn=abc"},
  };
  for (const auto& row : rows) {
    X509Certificate c = selfSigned(row.subject);
    // Checking the canonical form first shows whether a wrong alias comes from the name or from
    // the alias rule.
    EXPECT_EQ(c.getSubjectX500Principal().getName(tls::platform::x509::X500Principal::Format::CANONICAL), row.canonical);
    EXPECT_EQ(CertificateUtils::generateAlias(c), row.alias);
  }
}

TEST(CertificateUtilsAliasTest, UniqueAliasesAreCheckedAgainstEverythingChosen) {
  X509Certificate dup1 = selfSigned(Name::cn("dup")), dup2 = selfSigned(Name::cn("dup")), dup3 = selfSigned(Name::cn("dup"));
  X509Certificate ownDash0 = selfSigned(Name::cn("dup 0"));  // base alias "cn=dup-0"
  X509Certificate empty1 = selfSigned(Name()), empty2 = selfSigned(Name());

  auto aliases = CertificateUtils::generateAliases({dup1, dup2, dup3, ownDash0, empty1, empty2, dup1});
  std::vector<std::string> keys;
  for (const auto& [alias, cert] : aliases) keys.push_back(alias);
  // A taken alias gets the first free number from 0 upwards. "dup 0" has the base "cn=dup-0",
  // which dup2 already received, so it becomes "cn=dup-0-0". An empty subject has an empty base,
  // hence "" and "-0". The repeated dup1 finds 0 and 1 in use and gets 2.
  EXPECT_EQ(keys, (std::vector<std::string>{"cn=dup", "cn=dup-0", "cn=dup-1", "cn=dup-0-0", "", "-0", "cn=dup-2"}));
  EXPECT_EQ(aliases[1].second, dup2);
  EXPECT_EQ(aliases[6].second, dup1);  // equal certificates are not merged
  EXPECT_TRUE(CertificateUtils::generateAliases({}).empty());
}

// The predicate form stays internal: callers get unique aliases from generateAliases only.
template <class U>
concept OffersUniqueAliasForm = requires(const typename U::X509Certificate& c,
                                         const std::function<bool(const std::string&)>& exists) {
  U::generateUniqueAlias(c, exists);
};
// Breaks the build if generateUniqueAlias becomes callable from outside with a certificate and a
// predicate. Access counts in a requires expression, so a private member makes the concept false.
static_assert(!OffersUniqueAliasForm<CertificateUtils>);

TEST(CertificateUtilsAliasTest, AbsentCertificateGetsAFreshLowerCaseUuid) {
  std::string a = CertificateUtils::generateAlias(nullptr);
  std::string b = CertificateUtils::generateAlias(nullptr);
  EXPECT_NE(a, b);
  for (const std::string& u : {a, b}) {
    ASSERT_EQ(u.size(), 36u);
    // Index 14 follows groups of eight and four digits with their hyphens and holds the version,
    // which is 4 for a random UUID.
    EXPECT_EQ(u[14], '4');
    for (char ch : u) EXPECT_TRUE(ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << u;
  }
}

TEST(CertificateUtilsParseTest, DecodesEveryFormAndSwallowsGarbage) {
  fixtures::Pki pki;
  auto certs = pki.chain(pki.leaf("localhost"));
  auto expected = toPlatform(certs);
  std::string der = certs[0].derString() + certs[1].derString() + certs[2].derString();

  struct Row {
    const char* name;
    std::string bytes;
    std::vector<X509Certificate> expected;
  };
  const std::vector<Row> rows = {
      {"DER one after another", der, expected},
      {"PEM with text around", "header text\n" + fixtures::pemOf(certs) + "trailer\n", expected},
      {"PKCS#7", fixtures::toString(fixtures::pkcs7Der(certs)), expected},
      {"DER file ending in a line feed", certs[2].derString() + "\n", {expected[2]}},
      {"garbage", "this is not a certificate", {}},
      {"truncated DER", certs[0].derString().substr(0, certs[0].derString().size() - 10), {}},
      {"truncated last of three", der.substr(0, der.size() - 10), {expected[0], expected[1]}},
      {"empty", "", {}},
  };
  for (const auto& row : rows) {
    tls::platform::log::LogCapture capture({"nl.morvane.ssl.util.CertificateUtils"});
    std::istringstream in(row.bytes);
    EXPECT_EQ(CertificateUtils::parseDerCertificate(in), row.expected) << row.name;
    bool failed = row.expected.empty() && !row.bytes.empty();
    auto texts = capture.texts();
    EXPECT_EQ(texts.size(), failed ? 1u : 0u) << row.name;
    if (failed && !texts.empty()) {
      EXPECT_EQ(texts[0].rfind("There is no valid certificate present to parse. Please make sure to supply a valid "
                               "der formatted certificate", 0), 0u) << texts[0];
    }
  }
}

TEST(CertificateUtilsParseTest, FileStreamIsClosedAfterwards) {
  fixtures::TempDir dir;
  auto path = dir.write("garbage.bin", "not a certificate");
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(CertificateUtils::parseDerCertificate(in).empty());
  // The parser closes the caller's file stream even though parsing failed, so callers cannot go on
  // reading from it.
  EXPECT_FALSE(in.is_open());
}

// Runs in the child process of the test below.
int checkBuiltInSetFromGeneratedBundle() {
  fixtures::TempDir dir;
  fixtures::Pki a(fixtures::KeyType::EcP256, "Bundle Root A", "unused A");
  fixtures::Pki b(fixtures::KeyType::EcP256, "Bundle Root B", "unused B");
  auto bundle = dir / "bundle.pem";
  fixtures::writePem(bundle, {a.root(), b.root()});
  ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  // Must come after the environment variable is set, because the first read fixes the set for the
  // rest of the process.
  auto trusted = CertificateUtils::getJdkTrustedCertificates();
  // Compares content and order, and returns the result as an exit status, 0 for a match, for the
  // parent to check.
  return trusted == std::vector<X509Certificate>{toPlatform(a.root()), toPlatform(b.root())} ? 0 : 1;
}

// The built-in set is read once per process, so the check runs in a fresh child process.
TEST(CertificateUtilsTrustedTest, JdkTrustedCertificatesAreTheBuiltInSetInOrder) {
  // The threadsafe style starts the test program again for the child, so it does not inherit a
  // trusted set that this process may have read before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(checkBuiltInSetFromGeneratedBundle()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
