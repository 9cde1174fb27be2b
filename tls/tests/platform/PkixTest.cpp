#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/io/AtomicFileWriter.hpp"
#include "tls/platform/security/KeyStore.hpp"
#include "tls/platform/ssl/SSLEngine.hpp"
#include "tls/platform/ssl/TrustManagerFactory.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/tests/support/Fakes.hpp"
#include "tls/tests/support/Support.hpp"

using namespace tls::platform;
using namespace tls::platform::ssl;
using tls::test::FakeEngine;
using tls::test::toPlatform;

namespace {

// Returns a manager that trusts just the given certificates; an empty list gives a loaded store
// with no entries. The store is destroyed when this function returns and the factory gets only a
// raw pointer, so the manager must not depend on the store afterwards.
std::shared_ptr<X509ExtendedTrustManager> pkixOver(const std::vector<fixtures::Cert>& anchors) {
  auto store = security::KeyStore::getInstance("PKCS12");
  store->load(nullptr, core::SecretChars(""));
  int i = 0;
  // Numbered aliases a0, a1 and so on keep the entries apart; a repeated alias would replace the
  // earlier anchor.
  for (const auto& a : anchors) store->setCertificateEntry("a" + std::to_string(i++), toPlatform(a));
  auto factory = TrustManagerFactory::getInstance(TrustManagerFactory::getDefaultAlgorithm());
  factory->init(store.get());
  auto managers = factory->getTrustManagers();
  EXPECT_EQ(managers.size(), 1u);
  return std::dynamic_pointer_cast<X509ExtendedTrustManager>(managers.at(0));
}

}  // namespace

TEST(PkixTrustManager, CheckTable) {
  fixtures::Pki pki, stranger;
  auto expiredTemplate = fixtures::CertTemplate::server("localhost");
  expiredTemplate.validFrom = -std::chrono::hours(48);
  expiredTemplate.validTo = -std::chrono::hours(24);
  auto notCa = pki.leaf("not-a-ca.test");  // a leaf used as an issuer
  auto issuedByLeaf = fixtures::issue(fixtures::CertTemplate::server("localhost"), &notCa);
  auto tm = pkixOver({pki.root()});

  struct Row {
    const char* label;
    std::vector<fixtures::Cert> chain;
    std::optional<std::string> host;
    bool accepted;
  } rows[] = {
      {"valid chain", {pki.leaf("localhost"), pki.intermediate()}, std::nullopt, true},
      {"valid chain, root sent too", {pki.leaf("localhost"), pki.intermediate(), pki.root()}, std::nullopt, true},
      {"valid chain, matching host", {pki.leaf("localhost"), pki.intermediate()}, "localhost", true},
      {"valid chain, matching IP", {pki.leaf("localhost"), pki.intermediate()}, "127.0.0.1", true},
      {"wrong host", {pki.leaf("localhost"), pki.intermediate()}, "other.test", false},
      {"intermediate missing", {pki.leaf("localhost")}, std::nullopt, false},
      {"expired", {pki.leaf(expiredTemplate), pki.intermediate()}, std::nullopt, false},
      {"unknown root", {stranger.leaf("localhost"), stranger.intermediate()}, std::nullopt, false},
      {"issuer is no CA", {issuedByLeaf, notCa, pki.intermediate()}, std::nullopt, false},
      {"empty chain", {}, std::nullopt, false},
  };
  for (const auto& row : rows) {
    FakeEngine engine(row.host);
    auto chain = toPlatform(row.chain);
    if (row.accepted) {
      EXPECT_NO_THROW(tm->checkServerTrusted(chain, "UNKNOWN", &engine)) << row.label;
    } else {
      EXPECT_THROW(tm->checkServerTrusted(chain, "UNKNOWN", &engine), CertificateException) << row.label;
    }
  }
  try {
    tm->checkServerTrusted(toPlatform({pki.leaf(expiredTemplate), pki.intermediate()}), "UNKNOWN");
  } catch (const CertificateException& e) {
    EXPECT_EQ(e.getMessage().value(), "certificate has expired");
  }
  EXPECT_THROW(tm->checkServerTrusted({}, "RSA"), CertificateException);
  // A plain check without a peer does not look at host names.
  EXPECT_NO_THROW(tm->checkServerTrusted(toPlatform({pki.leaf("x.test"), pki.intermediate()}), "RSA",
                                         static_cast<net::Socket*>(nullptr)));
  // Client certificates are judged for the client purpose (the fixture leaves carry both usages).
  EXPECT_NO_THROW(tm->checkClientTrusted(toPlatform({pki.leaf("client.test"), pki.intermediate()}), "EC"));
}

TEST(PkixTrustManager, AnchorsIssuersAndFactoryErrors) {
  fixtures::Pki pki;
  auto tm = pkixOver({pki.root(), pki.intermediate()});
  // The comparison is ordered: the issuers come back in the order in which pkixOver stored them.
  EXPECT_EQ(tm->getAcceptedIssuers(), toPlatform({pki.root(), pki.intermediate()}));
  // A trusted intermediate ends the path on its own.
  EXPECT_NO_THROW(pkixOver({pki.intermediate()})->checkServerTrusted(Chain{toPlatform(pki.leaf("localhost"))}, "EC"));

  // Building a manager without anchors succeeds; the failure comes with the first check, under a
  // message of its own that sets it apart from an unknown issuer.
  auto none = pkixOver({});
  try {
    none->checkServerTrusted(toPlatform({pki.leaf("localhost"), pki.intermediate()}), "EC");
    FAIL();
  } catch (const CertificateException& e) {
    EXPECT_EQ(e.getMessage().value(), "No trust anchors");
  }

  try {
    TrustManagerFactory::getInstance("SunX509");
    FAIL();
  } catch (const NoSuchAlgorithmException& e) {
    EXPECT_EQ(e.getMessage().value(), "SunX509 TrustManagerFactory not available");
  }
  EXPECT_EQ(TrustManagerFactory::getInstance("pkix")->getAlgorithm(), "PKIX");
  // Managers exist only after init, so asking for them earlier is an error of state. An unloaded
  // store is refused in init itself and not at the first check.
  EXPECT_THROW(TrustManagerFactory::getInstance("PKIX")->getTrustManagers(), IllegalStateException);
  auto unloaded = security::KeyStore::getInstance("JKS");
  EXPECT_THROW(TrustManagerFactory::getInstance("PKIX")->init(unloaded.get()), KeyStoreException);

  fixtures::TempDir dir;
  // The intermediate comes first here, the reverse of the order used above, so the comparison
  // below shows that the order of the file is kept.
  fixtures::writePem(dir / "bundle.pem", {pki.intermediate(), pki.root()});
  tls::test::ScopedEnv env("SSL_CERT_FILE", (dir / "bundle.pem").string());
  // The built-in trust list is kept between uses, so it has to be dropped after the variable is
  // set; otherwise a list loaded earlier in this process could answer instead of the bundle.
  x509::BuiltinTrust::reset();
  auto factory = TrustManagerFactory::getInstance("PKIX");
  // A null store selects the built-in trust list, which here comes from the file named by
  // SSL_CERT_FILE.
  factory->init(nullptr);
  auto builtin = std::dynamic_pointer_cast<X509TrustManager>(factory->getTrustManagers().at(0));
  EXPECT_EQ(builtin->getAcceptedIssuers(), toPlatform({pki.intermediate(), pki.root()}));
  // Drops the list again so that later tests do not go on trusting the fixture certificates.
  x509::BuiltinTrust::reset();
}

TEST(AtomicFileWriter, ReplacesWholeOrLeavesTheTargetAsItWas) {
  fixtures::TempDir dir;
  auto target = dir.write("store.bin", "0123456789", 0640);
  io::AtomicFileWriter::write(target, std::vector<std::uint8_t>{'a', 'b', 'c'});
  EXPECT_EQ(fixtures::TempDir::readFile(target), "abc");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its mode

  // The producer fails after some output. Its own exception type has to reach the caller, and the
  // target must still hold "abc" from the previous write, not "half".
  EXPECT_THROW(io::AtomicFileWriter::write(target,
                                           [](std::ostream& out) {
                                             out << "half";
                                             throw KeyStoreException("producer failed");
                                           }),
               KeyStoreException);
  EXPECT_EQ(fixtures::TempDir::readFile(target), "abc");

  // Missing parents are created; a link is followed and the link stays a link.
  auto deep = dir / "a/b/c/new.bin";
  io::AtomicFileWriter::write(deep, std::vector<std::uint8_t>{'x'});
  EXPECT_EQ(fixtures::TempDir::readFile(deep), "x");
  auto link = dir / "link.bin";
  std::filesystem::create_symlink(target, link);
  // Renaming a new file over the link itself would turn the link into a plain file, so the writer
  // has to replace the file it points to.
  io::AtomicFileWriter::write(link, std::vector<std::uint8_t>{'y'});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(fixtures::TempDir::readFile(target), "y");

  auto folder = dir.mkdir("folder");
  // A directory cannot be replaced by a file, so this fails with IOException. It is the second
  // failing write whose leftovers the scan below looks for.
  EXPECT_THROW(io::AtomicFileWriter::write(folder, std::vector<std::uint8_t>{'z'}), IOException);
  std::size_t leftovers = 0;
  // Walks the whole tree, including the directories created for the deep path, since a temporary
  // file may lie beside any of the targets.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    leftovers += e.path().extension() == ".tmp" ? 1 : 0;
  EXPECT_EQ(leftovers, 0u);  // no temporary file left behind
}
