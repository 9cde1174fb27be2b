/*
 * Checks how certificates and their names are decoded, rendered, verified and encoded, with
 * generated fixtures as input and OpenSSL as the reference for text and PKCS#7. Fixture
 * certificates are converted to platform objects by toPlatform or selfSigned, and getters, text or
 * DER are then compared with expected values. Table tests stream a label or index into the failure
 * message, so a bad row is named and the later rows still run. The list held by BuiltinTrust is
 * shared by the whole process: the test that redirects its source file resets it before and after,
 * because the last test walks the same list.
 */
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <sstream>

#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"
#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/platform/x509/X509Certificate.hpp"
#include "tls/tests/support/Support.hpp"

using namespace tls::platform;
using fixtures::Name;
using fixtures::StrType;
using tls::test::selfSigned;
using tls::test::toPlatform;

namespace {

// Names are built in encoding order while both expected strings run the other way: in the first
// row C is added first and printed last.
struct DnRow {
  const char* label;
  Name name;
  std::string rfc2253;
  std::string canonical;
};

}  // namespace

// The two formats differ in more than case. RFC 2253 escapes every number sign and equals sign,
// the canonical form just a number sign at the start, where it would read as a hex value.
// Canonical text is also normalised, trimmed and has its white space collapsed, so two spaces, a,
// space, tab, space, b, two spaces become "a b". A value of nothing but spaces keeps one escaped
// space and so does not turn into an empty value.
TEST(X500Principal, RenderingTable) {
  const DnRow rows[] = {
      {"wildcard and escaped comma",
       Name().add("C", "NL", StrType::Printable).add("O", "Acme, Inc.", StrType::Printable).add("CN", "*.Example Shop"),
       "CN=*.Example Shop,O=Acme\\, Inc.,C=NL", "cn=*.example shop,o=acme\\, inc.,c=nl"},
      {"inner run of spaces", Name().add("C", "NL", StrType::Printable).add("CN", "Harbour's  Edge"),
       "CN=Harbour's  Edge,C=NL", "cn=harbour's edge,c=nl"},
      {"plain", Name::cn("Root CA 2"), "CN=Root CA 2", "cn=root ca 2"},
      {"sharp s upper-cases to SS", Name::cn("Straße"), "CN=Straße", "cn=strasse"},
      {"BMPString is text in RFC 2253, hex in canonical", Name().add("CN", "Zoë", StrType::Bmp), "CN=Zoë",
       "cn=#1e06005a006f00eb"},
      {"emailAddress has no keyword", Name().add("emailAddress", "a@b.nl", StrType::Ia5).add("CN", "x"),
       "CN=x,1.2.840.113549.1.9.1=#16066140622e6e6c", "cn=x,1.2.840.113549.1.9.1=#16066140622e6e6c"},
      {"surrounding and tab white space", Name::cn("  a \t b  "), "CN=\\ \\ a \\09 b\\ \\ ", "cn=a b"},
      {"white space only", Name::cn("   "), "CN=\\ \\ \\ ", "cn=\\ "},
      {"leading number sign", Name::cn("#1 a#b"), "CN=\\#1 a\\#b", "cn=\\#1 a#b"},
      {"equals and plus", Name::cn("a=b+c;d<e>\"f\\"), "CN=a\\=b\\+c\\;d\\<e\\>\\\"f\\\\",
       "cn=a=b\\+c\\;d\\<e\\>\\\"f\\\\"},
      {"line break is escaped (canonical: white space)", Name::cn("evil\r\nHost: x"), "CN=evil\\0D\\0AHost: x", "cn=evil host: x"},
      {"nul", Name::cn(std::string_view("a\0b", 3)), "CN=a\\00b", "cn=a\\00b"},
      {"other controls: hex in RFC 2253, as they are in canonical", Name::cn("a\x01" "b\x7F"), "CN=a\\01b\\7F",
       "cn=a\x01" "b\x7F"},
      {"compatibility characters normalised", Name::cn("ﬁle①"), "CN=ﬁle①", "cn=file1"},
      {"empty subject", Name(), "", ""},
  };
  for (const auto& row : rows) {
    // The name is read back out of a finished certificate, so the row covers
    // getSubjectX500Principal as well as the rendering. The empty name has to survive that trip
    // too and gives an empty string in both formats.
    auto subject = selfSigned(row.name).getSubjectX500Principal();
    EXPECT_EQ(subject.getName(x509::X500Principal::Format::RFC2253), row.rfc2253) << row.label;
    EXPECT_EQ(subject.getName(x509::X500Principal::Format::CANONICAL), row.canonical) << row.label;
  }
}

TEST(X500Principal, MultiValuedRdnKeepsOrderInRfc2253AndSortsInCanonical) {
  // plus joins a pair to the RDN begun by the add before it, so this name has two RDNs: C alone,
  // and one holding serialNumber, UID and CN.
  auto cert = selfSigned(Name()
                             .add("C", "NL", StrType::Printable)
                             .add("serialNumber", "42", StrType::Printable)
                             .plus("UID", "u1")
                             .plus("CN", "Zed"));
  auto p = cert.getSubjectX500Principal();
  // getName without an argument gives the RFC 2253 form, which the checks below rely on.
  std::string rfc = p.getName();
  // The encoded (DER set) order is kept; every member is present and the RDN precedes C.
  EXPECT_NE(rfc.find("CN=Zed"), std::string::npos) << rfc;
  EXPECT_NE(rfc.find("UID=u1"), std::string::npos) << rfc;
  // serialNumber is written as its OID, and a value under an OID as hex: 13 is the PrintableString
  // tag, 02 the length, 34 32 the digits of "42".
  EXPECT_NE(rfc.find("2.5.4.5=#13023432"), std::string::npos) << rfc;
  // Three pairs in one RDN need exactly two plus signs. The order within the RDN is left open
  // here, since it follows the DER encoding and not the calls above.
  EXPECT_EQ(std::count(rfc.begin(), rfc.end(), '+'), 2) << rfc;
  EXPECT_EQ(rfc.substr(rfc.size() - 5), ",C=NL") << rfc;
  // Keywords first in alphabetical order, then OIDs.
  EXPECT_EQ(p.getName(x509::X500Principal::Format::CANONICAL), "cn=zed+uid=u1+2.5.4.5=#13023432,c=nl");
  // toString differs from the RFC 2253 form in the space after the comma between RDNs. The last
  // five characters, ",C=NL", are cut off and put back with that space.
  EXPECT_EQ(p.toString(), rfc.substr(0, rfc.size() - 5) + ", C=NL");
}

// Pairs under the same keyword are ordered by their values, so the keyword alone is not a
// sufficient sort key: cn=b is encoded first but cn=a must come out first. Two names that differ
// in the string types of such values then still get one canonical text.
TEST(X500Principal, CanonicalSortsPairsWithKeywordsByTheWholePair) {
  // The DER set puts the UTF8String CN=b before the PrintableString CN=a (tag 0x0C < 0x13).
  struct Row {
    const char* label;
    Name name;
    // An empty string here means that the RFC 2253 form is not checked for the row.
    std::string rfc2253;
    std::string canonical;
  } rows[] = {
      {"same keyword", Name().add("CN", "b").plus("CN", "a", StrType::Printable), "CN=b+CN=a", "cn=a+cn=b"},
      {"value case does not count", Name().add("CN", "b").plus("CN", "A", StrType::Printable), "CN=b+CN=A",
       "cn=a+cn=b"},
      {"keywords before OIDs",
       Name().add("serialNumber", "1", StrType::Printable).plus("O", "z").plus("O", "y", StrType::Printable), "",
       "o=y+o=z+2.5.4.5=#130131"},
  };
  for (const auto& row : rows) {
    // The principal is built straight from the name's DER, so no certificate is involved.
    auto p = x509::X500Principal::fromDer(row.name.der());
    if (!row.rfc2253.empty()) {
      EXPECT_EQ(p.getName(), row.rfc2253) << row.label;
    }
    EXPECT_EQ(p.getName(x509::X500Principal::Format::CANONICAL), row.canonical) << row.label;
  }
}

// A UniversalString stays hex even in RFC 2253: tag 1c, length 08, then a and b as four bytes
// each. A TeletexString is read as Latin-1, so the single byte E9 becomes é in the RFC 2253 text,
// while the canonical form falls back to hex with tag 14 and length 04.
TEST(X500Principal, UniversalStringIsHexAndT61IsLatin1) {
  auto u = selfSigned(Name().add("CN", "ab", StrType::Universal)).getSubjectX500Principal();
  EXPECT_EQ(u.getName(), "CN=#1c080000006100000062");
  auto t = selfSigned(Name().add("CN", "caf\xE9", StrType::Teletex)).getSubjectX500Principal();
  EXPECT_EQ(t.getName(), "CN=café");
  EXPECT_EQ(t.getName(x509::X500Principal::Format::CANONICAL), "cn=#1404636166e9");
}

// The hex covers tag and length as well as content, so the value can be rebuilt from the text. A
// known keyword does not change that: CN keeps its name and still takes a hex value. The RDNs come
// out in reverse of their encoded order here too.
TEST(X500Principal, NonStringValuesAreTheHexOfTheirWholeEncoding) {
  // CN = SEQUENCE { INTEGER 1 }, then 1.2.3.4 = BIT STRING 0xCD: names no generator writes.
  const std::vector<std::uint8_t> der = {0x30, 0x1b, 0x31, 0x0c, 0x30, 0x0a, 0x06, 0x03, 0x55, 0x04, 0x03, 0x30, 0x03, 0x02, 0x01,
                                         0x01, 0x31, 0x0b, 0x30, 0x09, 0x06, 0x03, 0x2a, 0x03, 0x04, 0x03, 0x02, 0x00, 0xcd};
  auto p = x509::X500Principal::fromDer(der);
  EXPECT_EQ(p.getName(), "1.2.3.4=#030200cd,CN=#3003020101");
  EXPECT_EQ(p.getName(x509::X500Principal::Format::CANONICAL), "1.2.3.4=#030200cd,cn=#3003020101");
}

TEST(X509Certificate, ValueSemanticsNamesAndSignature) {
  fixtures::Pki pki;
  auto leaf = pki.leaf("localhost");
  auto cert = toPlatform(leaf);
  EXPECT_EQ(cert.getEncoded(), leaf.der());
  // Each toPlatform call makes a separate object, so equality and the hash must come from the
  // certificate's content and not from object identity.
  EXPECT_EQ(cert, toPlatform(leaf));
  EXPECT_EQ(std::hash<x509::X509Certificate>()(cert), std::hash<x509::X509Certificate>()(toPlatform(leaf)));
  EXPECT_FALSE(cert == toPlatform(pki.intermediate()));
  // Chain building depends on this match: the issuer name inside the leaf must equal the subject
  // name inside the intermediate, although the two are parsed from different certificates.
  EXPECT_EQ(cert.getIssuerX500Principal(), toPlatform(pki.intermediate()).getSubjectX500Principal());
  EXPECT_EQ(cert.getIssuerX500Principal().getName(), "CN=Fixture Intermediate CA");
  // The result is -1 for a certificate that is no CA and zero or more for a CA, so callers can
  // test the sign.
  EXPECT_EQ(cert.getBasicConstraints(), -1);
  EXPECT_GE(toPlatform(pki.intermediate()).getBasicConstraints(), 0);
  EXPECT_EQ(cert.getPublicKey().getAlgorithm(), "EC");
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  EXPECT_LT(cert.getNotBefore(), now);
  EXPECT_GT(cert.getNotAfter(), now);

  EXPECT_NO_THROW(cert.verify(toPlatform(pki.intermediate()).getPublicKey()));
  // The root's key is of the right type but did not sign the leaf, so the signature is computed
  // and found wrong. The RSA key below is of another type; just the base exception is asked for
  // here, and the next test pins down the exact one.
  EXPECT_THROW(cert.verify(toPlatform(pki.root()).getPublicKey()), SignatureException);
  fixtures::Pki rsa(fixtures::KeyType::Rsa2048);
  EXPECT_THROW(cert.verify(toPlatform(rsa.root()).getPublicKey()), GeneralSecurityException);

  auto sans = cert.getSubjectAlternativeNames();
  // DNS names and addresses share one list, with the addresses as text: the IPv6 loopback appears
  // in its short form.
  EXPECT_EQ(sans, (std::vector<std::string>{"localhost", "127.0.0.1", "::1"}));
}

// Verification has two ways to fail, and callers can tell them apart. A key of the wrong type
// gives InvalidKeyException, a key of the right type that did not sign gives SignatureException.
// isOfSignatureKeyType must agree with that split, as it answers the type question without
// checking the signature.
TEST(X509Certificate, KeyOfAnotherTypeThanTheSignatureAlgorithmIsRefusedByVerifyToo) {
  fixtures::Pki ec;
  fixtures::Pki rsa(fixtures::KeyType::Rsa2048);
  struct Row {
    fixtures::Cert certificate;
    fixtures::Cert keyHolder;
    bool sameType;
    // Implies sameType, which is why the checks below look at signer first.
    bool signer;
  } rows[] = {
      {ec.leaf("localhost"), ec.intermediate(), true, true},   {ec.leaf("localhost"), ec.root(), true, false},
      {ec.leaf("localhost"), rsa.intermediate(), false, false}, {rsa.leaf("localhost"), rsa.intermediate(), true, true},
      {rsa.leaf("localhost"), rsa.root(), true, false},         {rsa.leaf("localhost"), ec.intermediate(), false, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto cert = toPlatform(rows[i].certificate);
    auto key = toPlatform(rows[i].keyHolder).getPublicKey();
    EXPECT_EQ(cert.isOfSignatureKeyType(key), rows[i].sameType) << i;
    if (rows[i].signer)
      EXPECT_NO_THROW(cert.verify(key)) << i;
    else if (rows[i].sameType)
      EXPECT_THROW(cert.verify(key), SignatureException) << i;
    else
      EXPECT_THROW(cert.verify(key), InvalidKeyException) << i;
  }
}

// Both ends of the range lie outside what a signed 64-bit count of nanoseconds can hold, roughly
// the years 1677 to 2262, so the getters have to work in seconds.
TEST(X509Certificate, ValidityDatesOverTheWholeRange) {
  using namespace std::chrono;
  fixtures::Pki pki;
  struct Row {
    // A two-digit year is a UTCTime, where 50 to 99 mean 19xx and 00 to 49 mean 20xx: 500101 is 1
    // January 1950. Other years need the four-digit GeneralizedTime form, such as 0001.
    const char* notBefore;
    const char* notAfter;
    sys_seconds expectedBefore;
    sys_seconds expectedAfter;
  } rows[] = {
      // 99991231235959Z is the "no expiry" value; nanoseconds since 1970 overflow there.
      {"500101000000Z", "99991231235959Z", sys_days(year(1950) / 1 / 1),
       sys_days(year(9999) / 12 / 31) + hours(23) + minutes(59) + seconds(59)},
      {"00010101000000Z", "20491231235959Z", sys_days(year(1) / 1 / 1),
       sys_days(year(2049) / 12 / 31) + hours(23) + minutes(59) + seconds(59)},
  };
  for (const auto& row : rows) {
    auto leaf = pki.leaf("localhost");
    // The dates are changed on a duplicate, so the fixture's own certificate keeps its validity.
    X509* x = X509_dup(leaf.get());
    ASSERT_NE(x, nullptr);
    ASN1_TIME* t = ASN1_TIME_new();
    ASSERT_EQ(ASN1_TIME_set_string(t, row.notBefore), 1);
    // The set1 call copies the time, so t can be refilled for notAfter and freed straight after.
    X509_set1_notBefore(x, t);
    ASSERT_EQ(ASN1_TIME_set_string(t, row.notAfter), 1);
    X509_set1_notAfter(x, t);
    ASN1_TIME_free(t);
    // The old signature does not cover the new dates, so the certificate is signed again with its
    // issuer's key. X509_sign returns the signature's length, or 0 on failure.
    ASSERT_GT(X509_sign(x, pki.intermediate().key().get(), EVP_sha256()), 0);
    auto cert = x509::X509Certificate::fromNative(x);
    // Released before the getters run: the platform object must stay valid without the caller's
    // reference.
    X509_free(x);
    EXPECT_EQ(cert.getNotBefore(), row.expectedBefore) << row.notBefore;
    EXPECT_EQ(cert.getNotAfter(), row.expectedAfter) << row.notAfter;
  }
}

// OCSP and CA issuers entries sit in the same extension, so the list has to be filtered by access
// method. The scheme plays no part, as the ldap entry is kept, and without any such entry the list
// is empty and nothing is thrown.
TEST(X509Certificate, CaIssuersInExtensionOrderUrisOnly) {
  fixtures::CertTemplate certTemplate = fixtures::CertTemplate::server("a.test");
  certTemplate.addOcsp("http://127.0.0.1:1/ocsp")
      .addCaIssuers("ldap://127.0.0.1/cn=x")
      .addCaIssuers("http://127.0.0.1:2/ca.cer");
  auto cert = toPlatform(fixtures::issue(certTemplate, nullptr));
  EXPECT_EQ(cert.getCaIssuersUris(), (std::vector<std::string>{"ldap://127.0.0.1/cn=x", "http://127.0.0.1:2/ca.cer"}));
  EXPECT_TRUE(toPlatform(fixtures::issue(fixtures::CertTemplate::server(), nullptr)).getCaIssuersUris().empty());
}

// The names in a certificate are chosen by the peer, and this text may end up in a log. A line
// break inside a value must therefore appear as the four characters \x0A or \x0D, or the peer
// could write what looks like a log line of its own.
TEST(X509Certificate, TextRenderingIsMultiLineAndKeepsPeerLineBreaksOut) {
  auto certTemplate = fixtures::CertTemplate::server("a.test");
  certTemplate.subject = Name().add("O", "Shop").add("CN", "evil\rname\nERROR x");
  certTemplate.dnsNames = {"a.test\nERROR forged entry", "b\r.test"};
  certTemplate.addCaIssuers("http://127.0.0.1:1/\nWARN forged");
  std::string text = toPlatform(fixtures::issue(certTemplate, nullptr)).toString();
  // Searching backwards from position 0 can match at the start alone, so this is a test for a
  // prefix.
  EXPECT_EQ(text.rfind("Certificate:\n", 0), 0u);
  EXPECT_NE(text.find("Subject: O = Shop, CN = evil"), std::string::npos) << text;
  EXPECT_NE(text.find("DNS:a.test\\x0AERROR forged entry, DNS:b\\x0D.test"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  // Every line but the first is indented: nothing from the certificate starts a line of its own.
  std::size_t lines = 0;
  // The text does not end in a line feed, so a character follows each one found. At the very end
  // the index would still be valid, as std::string yields a NUL there.
  for (std::size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', pos + 1)) {
    ++lines;
    EXPECT_EQ(text[pos + 1], ' ') << text.substr(pos + 1, 40);
  }
  // Without a minimum the loop above would also pass on a text with no line feeds at all.
  EXPECT_GT(lines, 10u);
}

namespace {
// Takes the bytes by value, so the caller's encoding stays as it was. The tail is a std::string
// because one row appends a NUL byte, which a C string could not carry.
fixtures::Bytes withTail(fixtures::Bytes bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}
}  // namespace

// Input may be DER, PEM or PKCS#7, with other text around it, and the result keeps the input's
// order and duplicates. Nothing but white space gives an empty list, while content without one
// usable certificate throws.
TEST(CertificateFactory, DecodingTable) {
  fixtures::Pki pki;
  auto leaf = pki.leaf("localhost");
  auto two = std::vector<fixtures::Cert>{leaf, pki.intermediate()};
  auto concat = leaf.der();
  auto inter = pki.intermediate().der();
  concat.insert(concat.end(), inter.begin(), inter.end());
  auto pemText = "Bag Attributes\n  junk\n" + fixtures::pemOf(two) + "trailing text\n";
  auto p7 = fixtures::pkcs7Der({pki.root(), leaf, pki.root()});  // PKCS#7 keeps the order and the duplicate
  std::string p7pem = "-----BEGIN PKCS7-----\n";
  std::string b64 = core::base64Encode(p7);
  // PEM bodies are wrapped at 64 characters; substr shortens the last piece by itself.
  for (std::size_t i = 0; i < b64.size(); i += 64) p7pem += b64.substr(i, 64) + "\n";
  p7pem += "-----END PKCS7-----\n";

  // Some rows guard the choice of format. The digit 0 is byte 0x30, which is also the DER SEQUENCE
  // tag, so text such as "0 s:CN=localhost" looks like DER if the first byte alone decides. The
  // rows with a tail make sure that leftovers after complete DER are ignored, unless they hold a
  // PEM block, which is read as well.
  struct Row {
    const char* label;
    fixtures::Bytes input;
    std::vector<fixtures::Cert> expected;
  } rows[] = {
      {"one DER", leaf.der(), {leaf}},
      {"two DER in a row", concat, {leaf, pki.intermediate()}},
      {"PEM with text around", fixtures::toBytes(pemText), two},
      {"PEM after text that starts with the digit 0", fixtures::toBytes("0 s:CN=localhost\n" + fixtures::pemOf(two)),
       two},
      {"PKCS#7 DER", p7, {pki.root(), leaf, pki.root()}},
      {"PKCS#7 PEM", fixtures::toBytes(p7pem), {pki.root(), leaf, pki.root()}},
      {"empty", {}, {}},
      {"white space only", fixtures::toBytes(" \n\t"), {}},
      {"DER and a line feed", withTail(leaf.der(), "\n"), {leaf}},
      {"DER and a NUL byte", withTail(leaf.der(), std::string(1, '\0')), {leaf}},
      {"two DER and trailing text", withTail(concat, "\r\n-- end of file --\n"), {leaf, pki.intermediate()}},
      {"DER, then a PEM block", withTail(leaf.der(), "\n" + fixtures::pemOf({pki.root()})), {leaf, pki.root()}},
      {"a broken PEM block among good ones",
       fixtures::toBytes(fixtures::pemOf({leaf}) +
                         "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n" +
                         fixtures::pemOf({pki.root()})),
       {leaf, pki.root()}},
      {"PKCS#7 DER and a line feed", withTail(p7, "\n"), {pki.root(), leaf, pki.root()}},
  };
  for (const auto& row : rows) {
    std::istringstream in(fixtures::toString(row.input));
    auto got = x509::CertificateFactory::generateCertificates(in);
    EXPECT_EQ(got, toPlatform(row.expected)) << row.label;
  }

  auto truncated = leaf.der();
  // Ten bytes fewer than the outer DER length announces, so the certificate runs past the end of
  // the input.
  truncated.resize(truncated.size() - 10);
  auto badPem = fixtures::toBytes("-----BEGIN CERTIFICATE-----\nnot base64!!\n-----END CERTIFICATE-----\n");
  // A broken PEM block is skipped when good ones surround it, as in the table above, but throws
  // when it is all there is. The garbage DER row is well-formed DER with the wrong structure, so a
  // valid header is not enough.
  const std::pair<const char*, fixtures::Bytes> failing[] = {
      {"garbage text", fixtures::toBytes("this is no certificate")},
      {"garbage DER", fixtures::Bytes{0x30, 0x03, 0x02, 0x01, 0x01}},
      {"truncated DER", truncated},
      {"broken PEM body", badPem},
  };
  for (const auto& [label, input] : failing) {
    std::istringstream in(fixtures::toString(input));
    EXPECT_THROW(x509::CertificateFactory::generateCertificates(in), CertificateException) << label;
  }
}

// The certificates go in as leaf, root, intermediate and must come out ordered by their DER bytes,
// as DER demands for a SET OF. The external openssl program reads the result, so an error shared
// by our own encoder and decoder would not go unnoticed.
TEST(CertPathEncoder, Pkcs7ReadByOpensslSortedByDer) {
  if (!tls::test::haveProgram("openssl")) GTEST_SKIP() << "openssl not installed";
  fixtures::Pki pki;
  std::vector<fixtures::Cert> certs = {pki.leaf("localhost"), pki.root(), pki.intermediate()};
  auto der = x509::CertPathEncoder::pkcs7(toPlatform(certs));
  fixtures::TempDir dir;
  auto file = dir.write("path.p7b", fixtures::toString(der));

  auto printed = tls::test::runCommand({"openssl", "pkcs7", "-inform", "DER", "-in", file.string(), "-print_certs"});
  ASSERT_EQ(printed.status, 0) << printed.output;
  auto listed = fixtures::certsFromPem(printed.output);
  // Has to stop the test on failure: with an empty or short list the order check below would pass
  // without comparing everything.
  ASSERT_EQ(listed.size(), 3u);
  for (std::size_t i = 1; i < listed.size(); ++i) EXPECT_LT(listed[i - 1].der(), listed[i].der());

  auto parsed = tls::test::runCommand({"openssl", "asn1parse", "-inform", "DER", "-in", file.string()});
  ASSERT_EQ(parsed.status, 0) << parsed.output;
  EXPECT_NE(parsed.output.find(":pkcs7-signedData"), std::string::npos);
  EXPECT_NE(parsed.output.find("INTEGER           :01"), std::string::npos) << parsed.output;
  EXPECT_NE(parsed.output.find(":pkcs7-data"), std::string::npos);
  // The digest algorithms and the signer infos are empty sets.
  std::size_t emptySets = 0;
  // The position moves on by one after each match, or find would return the same match for ever.
  // The text searched for is a constructed SET of length 0.
  for (std::size_t pos = 0; (pos = parsed.output.find("l=   0 cons: SET", pos)) != std::string::npos; ++pos) ++emptySets;
  EXPECT_EQ(emptySets, 2u) << parsed.output;

  // And it decodes back to the sorted list.
  EXPECT_EQ(x509::CertificateFactory::generateCertificates(der).size(), 3u);
}

// The list is loaded at the first call to certificates and then kept until reset. The variable
// must therefore be set before the reset and the read, and a file that changes later goes unseen.
TEST(BuiltinTrust, ReadsTheFileNamedBySslCertFileInOrderOnce) {
  fixtures::Pki a, b;
  fixtures::TempDir dir;
  auto bundle = dir / "bundle.pem";
  fixtures::writePem(bundle, {b.root(), a.root()});
  tls::test::ScopedEnv env("SSL_CERT_FILE", bundle.string());
  x509::BuiltinTrust::reset();
  // The roots are expected as b, then a: the file's order is kept and not sorted.
  EXPECT_EQ(x509::BuiltinTrust::certificates(), toPlatform({b.root(), a.root()}));
  fixtures::writePem(bundle, {a.root()});
  EXPECT_EQ(x509::BuiltinTrust::certificates().size(), 2u);  // loaded once
  x509::BuiltinTrust::reset();
  {
    // A damaged block in the middle hides nothing that follows it.
    auto damaged = fixtures::pemOf({b.root()}) + "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n" +
                   fixtures::pemOf({a.root()});
    tls::test::ScopedEnv other("SSL_CERT_FILE", dir.write("damaged.pem", damaged).string());
    EXPECT_EQ(x509::BuiltinTrust::certificates(), toPlatform({b.root(), a.root()}));
  }
  x509::BuiltinTrust::reset();
  {
    tls::test::ScopedEnv missing("SSL_CERT_FILE", (dir / "missing.pem").string());
    // A file that does not exist gives an empty list and no exception.
    EXPECT_TRUE(x509::BuiltinTrust::certificates().empty());
  }
  // Drops the empty list just cached. Otherwise later users of BuiltinTrust in this process, such
  // as the rendering test below, would find no certificates.
  x509::BuiltinTrust::reset();
}

namespace {

// A self-signed certificate over a key generated with EVP_PKEY_Q_keygen's arguments.
template <class... Args>
x509::X509Certificate selfSignedOver(const char* type, Args... args) {
  // The trailing arguments pass through C varargs, so their types must be exact: RSA reads a
  // size_t, which is why callers write std::size_t{2048} and not a plain int. EC reads a curve
  // name, and the Ed types read nothing.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, type, args...);
  X509* cert = X509_new();
  // The encoded version counts from zero, so 2 stands for X.509 v3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Key Printing"), -1, -1, 0);
  // Must follow the CN entry: the name is copied as it stands now, and an earlier call would leave
  // the issuer empty.
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_set_pubkey(cert, key);
  // Ed25519 and Ed448 hash internally, and OpenSSL refuses to sign with them when a digest is
  // given.
  bool digestless = std::string_view(type) == "ED25519" || std::string_view(type) == "ED448";
  X509_sign(cert, key, digestless ? nullptr : EVP_sha256());
  auto out = x509::X509Certificate::fromNative(cert);
  X509_free(cert);
  // The certificate holds its own reference to the key, so this drops just ours.
  EVP_PKEY_free(key);
  return out;
}

// Builds the expected text from OpenSSL's own printer and then applies the two changes toString
// makes: no line feeds at the end, and control characters escaped.
std::string printedByOpenSsl(const x509::X509Certificate& cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  // Clearing ESC_MSB leaves bytes above 0x7F as they are, so UTF-8 names stay readable instead of
  // turning into escapes. The final 0 leaves out no section.
  X509_print_ex(bio, cert.native(), XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB, 0);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
  std::string text(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // toString escapes a control character, and a line feed that no indent follows, as \xNN.
  std::string escaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, or the bytes of a UTF-8 name could be negative, count as below 0x20 and be
    // escaped.
    auto c = static_cast<unsigned char>(text[i]);
    // A line feed followed by a space belongs to the printer's layout and stays. One followed by
    // anything else came from a value: "\nERROR" becomes \x0AERROR.
    bool structural = c == '\n' && i + 1 < text.size() && text[i + 1] == ' ';
    if ((c < 0x20 && !structural) || c == 0x7F) {
      // Room for the backslash, the x, two hex digits and the closing NUL.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      escaped += buf;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace

// The key section is written without OpenSSL's encoder for RSA and named-curve EC keys: the whole
// rendering stays OpenSSL's, byte for byte, for those and for the keys it still prints itself.
TEST(X509Certificate, RenderingIsOpenSslsForEveryKeyType) {
  std::vector<std::pair<std::string, x509::X509Certificate>> certificates = {
      {"RSA 1024", selfSignedOver("RSA", std::size_t{1024})},
      {"RSA 2048", selfSignedOver("RSA", std::size_t{2048})},
      {"RSA 4096", selfSignedOver("RSA", std::size_t{4096})},
      {"EC P-256", selfSignedOver("EC", "P-256")},
      {"EC P-384", selfSignedOver("EC", "P-384")},
      {"EC P-521", selfSignedOver("EC", "P-521")},
      {"EC secp256k1", selfSignedOver("EC", "secp256k1")},
      {"EC brainpool", selfSignedOver("EC", "brainpoolP256r1")},
      {"Ed25519", selfSignedOver("ED25519")},
      {"Ed448", selfSignedOver("ED448")},
      {"EC P-256 of the fixtures", toPlatform(fixtures::Pki().leaf("localhost"))},
      {"RSA of the fixtures", toPlatform(fixtures::Pki(fixtures::KeyType::Rsa2048).leaf("localhost"))},
  };
  // Adds whatever roots this machine trusts, for key types and extensions the fixtures lack. Their
  // number varies and may be zero, so the test does not count them.
  for (const auto& certificate : x509::BuiltinTrust::certificates())
    certificates.emplace_back(certificate.getSubjectX500Principal().getName(), certificate);
  for (const auto& [label, certificate] : certificates)
    EXPECT_EQ(certificate.toString(), printedByOpenSsl(certificate)) << label;
}
