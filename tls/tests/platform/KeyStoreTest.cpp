#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"
#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/security/Key.hpp"
#include "tls/platform/security/KeyStore.hpp"
#include "tls/tests/support/Support.hpp"

using namespace tls::platform;
using security::KeyStore;
using tls::test::runCommand;
using tls::test::toPlatform;

namespace {

// Saves the store to a memory stream and returns the raw file image. The string is binary and may
// hold zero bytes, so work with its size and not with c_str(). The password given here protects
// the file, and loaded needs the same one.
std::string bytesOf(const KeyStore& ks, const char* password) {
  std::ostringstream out;
  ks.store(out, core::SecretChars(password));
  return out.str();
}

// The inverse of bytesOf. The stream is a local variable passed by address, so the store has to
// finish reading inside load and may not hold on to the pointer. Exceptions from load pass
// straight through, which the failure tests rely on.
std::shared_ptr<KeyStore> loaded(const std::string& type, const std::string& bytes, const char* password) {
  auto ks = KeyStore::getInstance(type);
  std::istringstream in(bytes);
  ks->load(&in, core::SecretChars(password));
  return ks;
}

// Loading from a null stream is what turns a fresh store into a usable empty one; without it, even
// aliases() throws. The "pw" given here does not bind later saves: the round trip test writes the
// same store under "s3cret" and reads it back with that.
std::shared_ptr<KeyStore> emptyStore(const std::string& type) {
  auto ks = KeyStore::getInstance(type);
  ks->load(nullptr, core::SecretChars("pw"));
  return ks;
}

bool haveKeytool() { return tls::test::haveProgram("keytool"); }

// The parameter is the store type, passed both to KeyStore::getInstance and to keytool's
// -storetype option. GoogleTest builds a new fixture object for each test run, so certificates and
// files are not shared between cases.
class KeyStoreTypes : public ::testing::TestWithParam<std::string> {
 protected:
  fixtures::Pki pki;
  fixtures::TempDir dir;
};

}  // namespace

// Type names are matched without regard to case and reported in one canonical spelling, so
// "Pkcs12" gives "PKCS12". The message for an unknown type repeats the requested name.
TEST(KeyStore, TypesAndUninitialisedStore) {
  EXPECT_EQ(KeyStore::getInstance("jks")->getType(), "JKS");
  EXPECT_EQ(KeyStore::getInstance("Pkcs12")->getType(), "PKCS12");
  try {
    KeyStore::getInstance("BKS");
    FAIL();
  } catch (const KeyStoreException& e) {
    EXPECT_EQ(e.getMessage().value(), "BKS not found");
  }
  // No load call here on purpose: both reading and changing an uninitialised store must throw
  // instead of treating it as empty.
  auto ks = KeyStore::getInstance("JKS");
  EXPECT_THROW(ks->aliases(), KeyStoreException);
  EXPECT_THROW(ks->setCertificateEntry("a", toPlatform(fixtures::Pki().root())), KeyStoreException);
}

TEST_P(KeyStoreTypes, RoundTripKeepsEntriesOrderAndCertificates) {
  auto ks = emptyStore(GetParam());
  auto certs = toPlatform({pki.root(), pki.intermediate(), pki.leaf("localhost")});
  ks->setCertificateEntry("root", certs[0]);
  ks->setCertificateEntry("cn=intermediate_ca", certs[1]);
  ks->setCertificateEntry("zoë-leaf", certs[2]);
  // Four calls leave three entries. The replaced entry keeps its first position but now holds the
  // leaf, certs[2], instead of the root.
  ks->setCertificateEntry("ROOT", certs[2]);  // same alias in another case: replaces
  auto back = loaded(GetParam(), bytesOf(*ks, "s3cret"), "s3cret");
  // JKS keeps aliases in lower case; PKCS#12 keeps them as given (the replacing call's spelling).
  std::string first = GetParam() == "JKS" ? "root" : "ROOT";
  EXPECT_EQ(back->aliases(), (std::vector<std::string>{first, "cn=intermediate_ca", "zoë-leaf"}));
  // Looks up by the other spelling for JKS, where the entry is stored as "root". Getting certs[2]
  // back shows that the replacement, not the first certificate, reached the file.
  EXPECT_EQ(back->getCertificate("ROOT"), certs[2]);
  EXPECT_EQ(back->getCertificate("cn=intermediate_ca"), certs[1]);
  // Only the ASCII letters differ in case from the alias that was set; the ë is the same in both,
  // and shows that a non-ASCII alias survives the file format.
  EXPECT_TRUE(back->isCertificateEntry("Zoë-Leaf"));
  EXPECT_FALSE(back->isKeyEntry("root"));
  EXPECT_FALSE(back->containsAlias("missing"));
  // The reverse lookup uses certs[1] because it sits under one alias only. certs[2] is held by two
  // entries, so its answer would depend on the search order.
  EXPECT_EQ(back->getCertificateAlias(certs[1]), "cn=intermediate_ca");

  auto empty = loaded(GetParam(), bytesOf(*emptyStore(GetParam()), "pw"), "pw");
  EXPECT_EQ(empty->size(), 0u);
}

TEST_P(KeyStoreTypes, WrongPasswordAndFlippedByteFail) {
  auto ks = emptyStore(GetParam());
  ks->setCertificateEntry("root", toPlatform(pki.root()));
  std::string good = bytesOf(*ks, "right");
  EXPECT_THROW(loaded(GetParam(), good, "wrong"), IOException);
  // One damaged byte lies in the middle and the other three bytes from the end, which for JKS is
  // inside the trailing 20-byte digest. Damage may surface as a parse error or as a failed
  // integrity check, so any exception type is accepted.
  for (std::size_t pos : {good.size() / 2, good.size() - 3}) {
    std::string bad = good;
    // XOR with 1 flips the lowest bit, so the byte is sure to differ from the original whatever
    // its value was.
    bad[pos] = static_cast<char>(bad[pos] ^ 0x01);
    EXPECT_ANY_THROW(loaded(GetParam(), bad, "right")) << pos;
  }
  // Truncated and foreign input must end in IOException, the same type as a wrong password, so
  // callers need only one handler for an unreadable store.
  EXPECT_THROW(loaded(GetParam(), good.substr(0, good.size() / 3), "right"), IOException);
  EXPECT_THROW(loaded(GetParam(), "not a key store at all", "right"), IOException);
}

TEST_P(KeyStoreTypes, KeytoolListsEveryEntryWeWrite) {
  if (!haveKeytool()) GTEST_SKIP() << "keytool not installed";
  auto ks = emptyStore(GetParam());
  ks->setCertificateEntry("root", toPlatform(pki.root()));
  ks->setCertificateEntry("cn=intermediate", toPlatform(pki.intermediate()));
  ks->setCertificateEntry("leaf-0", toPlatform(pki.leaf("localhost")));
  auto file = dir.write("store", bytesOf(*ks, "changeit"));
  auto r = runCommand({"keytool", "-list", "-keystore", file.string(), "-storetype", GetParam(), "-storepass", "changeit"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("contains 3 entries"), std::string::npos) << r.output;
  // In the listing a comma follows the alias, so including it pins the end of the name: "root,"
  // would not match an alias such as "root2".
  for (const char* alias : {"root,", "cn=intermediate,", "leaf-0,"}) EXPECT_NE(r.output.find(alias), std::string::npos) << alias;
  std::size_t trusted = 0;
  // Counts the occurrences. Each find starts one character after the previous hit, because
  // starting at the hit itself would find it again and never end.
  for (std::size_t pos = 0; (pos = r.output.find("trustedCertEntry", pos)) != std::string::npos; ++pos) ++trusted;
  EXPECT_EQ(trusted, 3u) << r.output;
  // With the wrong password keytool refuses the store: the integrity protection is real.
  auto wrong = runCommand({"keytool", "-list", "-keystore", file.string(), "-storetype", GetParam(), "-storepass", "nochange"});
  EXPECT_NE(wrong.status, 0);
}

TEST_P(KeyStoreTypes, WeReadWhatKeytoolWritesAndKeepItsKeyEntry) {
  if (!haveKeytool()) GTEST_SKIP() << "keytool not installed";
  auto file = dir / "kt.store";
  pki.root().writePem(dir / "root.pem");
  // -noprompt is needed because nobody is there to confirm that the self-signed root should be
  // trusted.
  auto imp = runCommand({"keytool", "-importcert", "-noprompt", "-alias", "MyRoot", "-file", (dir / "root.pem").string(),
                         "-keystore", file.string(), "-storetype", GetParam(), "-storepass", "changeit"});
  ASSERT_EQ(imp.status, 0) << imp.output;
  // Adds a second entry to the same file: a new key pair with a self-signed certificate. The store
  // then holds one trusted certificate and one private key.
  auto gen = runCommand({"keytool", "-genkeypair", "-alias", "server", "-keyalg", "EC", "-groupname", "secp256r1",
                         "-dname", "CN=server", "-validity", "2", "-keystore", file.string(), "-storetype", GetParam(),
                         "-storepass", "changeit", "-keypass", "changeit"});
  ASSERT_EQ(gen.status, 0) << gen.output;

  auto ks = loaded(GetParam(), fixtures::TempDir::readFile(file), "changeit");
  // The entry was imported as "MyRoot" and is found as "myroot", so lookups ignore case in stores
  // written by keytool too.
  EXPECT_TRUE(ks->isCertificateEntry("myroot"));
  EXPECT_EQ(ks->getCertificate("MyRoot"), toPlatform(pki.root()));
  EXPECT_TRUE(ks->isKeyEntry("server"));
  ASSERT_TRUE(ks->getCertificate("server"));
  EXPECT_EQ(ks->getCertificate("server")->getSubjectX500Principal().getName(), "CN=server");
  // A trusted certificate may not overwrite a key entry, as that would destroy the private key.
  // The steps below depend on "server" still being intact after this refusal.
  EXPECT_THROW(ks->setCertificateEntry("server", toPlatform(pki.root())), KeyStoreException);

  // Adding a trusted entry and writing the store back keeps the key entry usable for keytool.
  ks->setCertificateEntry("added", toPlatform(pki.intermediate()));
  auto rewritten = dir.write("rewritten.store", bytesOf(*ks, "changeit"));
  auto list = runCommand({"keytool", "-list", "-keystore", rewritten.string(), "-storetype", GetParam(), "-storepass", "changeit"});
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("server, "), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("PrivateKeyEntry"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("added, "), std::string::npos) << list.output;
  // The three entries are the imported root, the generated key and the certificate added above;
  // the refused call contributed none.
  EXPECT_NE(list.output.find("contains 3 entries"), std::string::npos) << list.output;
  auto exported = runCommand({"keytool", "-exportcert", "-rfc", "-alias", "server", "-keystore", rewritten.string(), "-storetype",
                              GetParam(), "-storepass", "changeit"});
  EXPECT_EQ(exported.status, 0) << exported.output;
}

// Four parameterised tests times two types make eight runs. A further store type has to be known
// to keytool under the same name.
INSTANTIATE_TEST_SUITE_P(Types, KeyStoreTypes, ::testing::Values("JKS", "PKCS12"));

TEST(JksKeyStore, AliasesLowerCasedAndLengthsCheckedAgainstTheFile) {
  auto ks = emptyStore("JKS");
  ks->setCertificateEntry("Mixed Case", toPlatform(fixtures::Pki().root()));
  EXPECT_EQ(ks->aliases(), std::vector<std::string>{"mixed case"});

  // A file with a valid digest but a count far beyond its contents fails cleanly.
  std::string bytes = bytesOf(*ks, "pw");
  // The count is a four-byte big-endian number after the four-byte magic and the four-byte
  // version, so it starts at offset 8. One entry, 00 00 00 01, becomes 7f 00 00 01, or 2130706433
  // entries.
  bytes[8] = '\x7f';  // count's high byte
  // Recompute the digest so that only the structure is wrong.
  std::string body = bytes.substr(0, bytes.size() - 20);
  // JKS hashes the password as big-endian UTF-16, then a fixed phrase, then the file body without
  // its 20 digest bytes. The explicit length 4 matters: the literal begins with a zero byte, and
  // without the length the string would be empty.
  std::string pwUtf16 = std::string("\0p\0w", 4);
  auto digest = tls::platform::core::sha1(fixtures::toBytes(pwUtf16 + "Mighty Aphrodite" + body));
  std::string forged = body + fixtures::toString(digest);
  // The digest matches this time, so the refusal has to come from reading the entries and not from
  // the password check.
  EXPECT_THROW(loaded("JKS", forged, "pw"), IOException);
}

TEST(JksKeyStore, EntryDatesFarFromTheEpochKeepTheirValueAndBytes) {
  auto ks = emptyStore("JKS");
  ks->setCertificateEntry("a", toPlatform(fixtures::Pki().root()));
  std::string body = bytesOf(*ks, "pw");
  body.resize(body.size() - 20);
  constexpr std::size_t kDateOffset = 4 + 4 + 4 + 4 + 2 + 1;  // magic, version, count, tag, alias "a"
  // 9999-12-31T23:59:59.999Z, 0001-01-01T00:00:00Z, and both ends of the 64-bit range.
  for (std::int64_t ms : {std::int64_t{253402300799999}, std::int64_t{-62135596800000}, INT64_MIN, INT64_MAX}) {
    for (int i = 0; i < 8; ++i)
      body[kDateOffset + static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint64_t>(ms) >> (56 - 8 * i));
    std::string pwUtf16 = std::string("\0p\0w", 4);
    std::string file = body + fixtures::toString(tls::platform::core::sha1(fixtures::toBytes(pwUtf16 + "Mighty Aphrodite" + body)));
    auto back = loaded("JKS", file, "pw");
    EXPECT_EQ(back->getCreationDate("a"), KeyStore::Date(std::chrono::milliseconds(ms))) << ms;
    EXPECT_EQ(bytesOf(*back, "pw"), file) << ms;
  }
}

TEST(Pkcs12KeyStore, WrittenWithModernProtectionAndTrustedAttribute) {
  if (!tls::test::haveProgram("openssl")) GTEST_SKIP();
  fixtures::Pki pki;
  fixtures::TempDir dir;
  auto ks = emptyStore("PKCS12");
  ks->setCertificateEntry("root", toPlatform(pki.root()));
  auto file = dir.write("t.p12", bytesOf(*ks, "pw"));
  auto info = runCommand({"openssl", "pkcs12", "-info", "-nokeys", "-in", file.string(), "-passin", "pass:pw"});
  ASSERT_EQ(info.status, 0) << info.output;
  // These strings are openssl's own wording for the algorithms and the iteration count. Changing
  // the protection parameters of the PKCS#12 writer means changing them here as well.
  EXPECT_NE(info.output.find("MAC: sha256, Iteration 10000"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("PBES2, PBKDF2, AES-256-CBC"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("2.16.840.1.113894.746875.1.1"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("friendlyName: root"), std::string::npos) << info.output;
}

// Checks that files with the older encryption stay readable although the store writes newer
// algorithms itself. The expected aliases come in the order of the certificates in the PEM file.
TEST(Pkcs12KeyStore, ReadsLegacyRc2FileMadeByOpenssl) {
  if (!tls::test::haveProgram("openssl")) GTEST_SKIP();
  fixtures::Pki pki;
  fixtures::TempDir dir;
  fixtures::writePem(dir / "certs.pem", {pki.root(), pki.intermediate()});
  auto r = runCommand({"openssl", "pkcs12", "-export", "-legacy", "-nokeys", "-in", (dir / "certs.pem").string(), "-out",
                       (dir / "old.p12").string(), "-passout", "pass:pw"});
  ASSERT_EQ(r.status, 0) << r.output;
  auto ks = loaded("PKCS12", fixtures::TempDir::readFile(dir / "old.p12"), "pw");
  // The file names no aliases: they are derived from the subjects.
  EXPECT_EQ(ks->aliases(), (std::vector<std::string>{"cn=fixture-root-ca", "cn=fixture-intermediate-ca"}));
  EXPECT_EQ(ks->getCertificate("cn=fixture-root-ca"), toPlatform(pki.root()));
  EXPECT_TRUE(ks->isCertificateEntry("cn=fixture-intermediate-ca"));
}

TEST(PrivateKey, ReadsPlainPemAndRefusesAnEncryptedOneWithoutAskingForAPassPhrase) {
  if (!tls::test::haveProgram("openssl")) GTEST_SKIP();
  fixtures::Pki pki;
  auto key = pki.leaf("localhost").key().pem();
  EXPECT_EQ(security::PrivateKey::fromPem(key)->getAlgorithm(), "EC");
  // The key is handed over as the second argument and not as a file: without -in, openssl reads it
  // from standard input, and the encrypted PEM comes back in the captured output.
  auto encrypted = runCommand({"openssl", "pkcs8", "-topk8", "-v2", "aes256", "-passout", "pass:x"}, key);
  ASSERT_EQ(encrypted.status, 0) << encrypted.output;
  ASSERT_NE(encrypted.output.find("ENCRYPTED PRIVATE KEY"), std::string::npos) << encrypted.output;
  // Refusal must be an exception. A reader that prompted for the pass phrase would block an
  // unattended run.
  EXPECT_THROW(security::PrivateKey::fromPem(encrypted.output), InvalidKeyException);
}
