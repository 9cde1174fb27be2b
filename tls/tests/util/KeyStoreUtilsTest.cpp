#include "tls/util/KeyStoreUtils.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/tests/support/Support.hpp"

namespace ex = nl::morvane::ssl::exception;
namespace fs = std::filesystem;
namespace platform = tls::platform;
using nl::morvane::ssl::util::KeyStoreUtils;
using platform::security::KeyStore;
using platform::x509::X509Certificate;
using tls::test::runCommand;
using tls::test::toPlatform;

namespace {

constexpr const char* kPasswordVariable = "KEYSTOREUTILS_TEST_PW";

struct FileState {
  std::string bytes;
  fs::file_time_type mtime;
  fs::perms perms;
  bool operator==(const FileState&) const = default;
};

FileState stateOf(const fs::path& file) {
  return {fixtures::TempDir::readFile(file), fs::last_write_time(file), fs::status(file).permissions()};
}

// Moves the file's time into the past, so that any rewrite shows in the modification time.
void age(const fs::path& file) {
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
}

template <class T>
bool holds(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const T&) {
    return true;
  } catch (...) {
  }
  return false;
}

// keytool with the store password passed through the environment, never in its arguments.
tls::test::CommandResult keytool(const std::vector<std::string>& args, const fs::path& store, const std::string& type) {
  std::vector<std::string> argv{"keytool"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-keystore", store.string(), "-storetype", type, "-storepass:env", kPasswordVariable});
  return runCommand(argv);
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::size_t countOf(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t pos = 0; (pos = text.find(word, pos)) != std::string::npos; pos += word.size()) ++n;
  return n;
}

class KeyStoreUtilsFile : public ::testing::TestWithParam<std::string> {
 protected:
  std::string type() const { return GetParam(); }
  std::string otherType() const { return GetParam() == "JKS" ? "PKCS12" : "JKS"; }

  fixtures::Pki pki;
  fixtures::TempDir dir;
  X509Certificate root = toPlatform(pki.root());
  X509Certificate intermediate = toPlatform(pki.intermediate());
  X509Certificate leaf = toPlatform(pki.leaf("localhost"));
};

}  // namespace

TEST_P(KeyStoreUtilsFile, MissingFileBecomesAStoreHoldingEachNewCertificateOnce) {
  auto file = dir / "new/folder/truststore";
  KeyStoreUtils::add(file, "s3cret", type(), {});
  EXPECT_FALSE(fs::exists(file)) << "nothing gained, nothing created";

  mode_t previous = ::umask(027);
  KeyStoreUtils::add(file, "s3cret", type(), {root, intermediate, root});
  ::umask(previous);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));

  auto store = KeyStoreUtils::loadKeyStore(file, "s3cret", type());
  EXPECT_EQ(KeyStoreUtils::getAliases(*store),
            (std::vector<std::string>{"cn=fixture-root-ca", "cn=fixture-intermediate-ca"}));
  EXPECT_EQ(KeyStoreUtils::getCertificates(*store), (std::vector<X509Certificate>{root, intermediate}));

  if (!tls::test::haveProgram("keytool")) GTEST_SKIP() << "keytool not installed";
  tls::test::ScopedEnv password(kPasswordVariable, "s3cret");
  auto list = keytool({"-list"}, file, type());
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("contains 2 entries"), std::string::npos) << list.output;
  EXPECT_EQ(countOf(list.output, "trustedCertEntry"), 2u) << list.output;
}

TEST_P(KeyStoreUtilsFile, KeytoolStoreKeepsEveryEntryAndItsKeyAndIsLeftAloneWhenNothingIsNew) {
  if (!tls::test::haveProgram("keytool")) GTEST_SKIP() << "keytool not installed";
  auto file = dir / "kt.store";
  tls::test::ScopedEnv password(kPasswordVariable, "changeit");
  // PKCS#12 stores have one password for the store and its keys; JKS keys have their own.
  std::string keyPassword = type() == "JKS" ? "key-pass" : "changeit";
  // Aliases chosen to clash with those the new certificates get: a key entry under the leaf's,
  // a trusted entry (holding the root) under the intermediate's.
  auto gen = keytool({"-genkeypair", "-alias", "cn=localhost", "-keyalg", "EC", "-groupname", "secp256r1", "-dname",
                      "CN=keytool-key", "-validity", "2", "-keypass", keyPassword},
                     file, type());
  ASSERT_EQ(gen.status, 0) << gen.output;
  pki.root().writePem(dir / "root.pem");
  auto imp = keytool(
      {"-importcert", "-noprompt", "-alias", "cn=fixture-intermediate-ca", "-file", (dir / "root.pem").string()}, file,
      type());
  ASSERT_EQ(imp.status, 0) << imp.output;
  fs::permissions(file, fs::perms(0640));

  KeyStoreUtils::add(file, "changeit", type(), {root, intermediate, leaf, intermediate});

  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
  auto store = KeyStoreUtils::loadKeyStore(file, "changeit", type());
  // keytool's JKS files list their entries in no particular order.
  EXPECT_EQ(sorted(KeyStoreUtils::getAliases(*store)),
            (std::vector<std::string>{"cn=fixture-intermediate-ca", "cn=fixture-intermediate-ca-0", "cn=localhost",
                                      "cn=localhost-0"}));
  EXPECT_EQ(store->getCertificate("cn=fixture-intermediate-ca"), root);
  EXPECT_TRUE(store->isKeyEntry("cn=localhost"));
  EXPECT_EQ(KeyStoreUtils::countAmountOfTrustMaterial(*store), 3);
  auto aliasToCertificate = KeyStoreUtils::getAliasToCertificate(*store);
  EXPECT_EQ(aliasToCertificate.size(), 3u);  // the key entry is left out
  EXPECT_EQ(store->getCertificate("cn=fixture-intermediate-ca-0"), intermediate);
  EXPECT_EQ(store->getCertificate("cn=localhost-0"), leaf);

  auto list = keytool({"-list"}, file, type());
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("contains 4 entries"), std::string::npos) << list.output;
  EXPECT_EQ(countOf(list.output, "trustedCertEntry"), 3u) << list.output;
  EXPECT_NE(list.output.find("cn=localhost, "), std::string::npos) << list.output;
  EXPECT_EQ(countOf(list.output, "PrivateKeyEntry"), 1u) << list.output;
  // Signing a request needs the private key, opened with its own password.
  auto csr = keytool({"-certreq", "-alias", "cn=localhost", "-keypass", keyPassword}, file, type());
  EXPECT_EQ(csr.status, 0) << csr.output;
  EXPECT_NE(csr.output.find("BEGIN NEW CERTIFICATE REQUEST"), std::string::npos) << csr.output;

  // The same certificates again, in another order: nothing gained, the file is not touched.
  age(file);
  FileState before = stateOf(file);
  KeyStoreUtils::add(file, "changeit", type(), {leaf, intermediate, root});
  EXPECT_TRUE(stateOf(file) == before);
}

TEST_P(KeyStoreUtilsFile, StoreThatDoesNotOpenIsNeverWritten) {
  auto file = dir / "truststore";
  KeyStoreUtils::add(file, "right", type(), {root});
  auto garbage = dir.write("garbage", "not a key store at all");
  auto empty = dir.write("empty", "");
  struct Case {
    fs::path file;
    const char* password;
    std::string type;
  } cases[] = {
      {file, "wrong", type()},    {file, "right", otherType()}, {file, "right", "BKS"},
      {garbage, "right", type()}, {empty, "right", type()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " " + c.password + " " + c.type);
    age(c.file);
    FileState before = stateOf(c.file);
    try {
      KeyStoreUtils::add(c.file, c.password, c.type, {intermediate, leaf});
      ADD_FAILURE() << "no failure";
    } catch (const ex::GenericKeyStoreException& e) {
      // The file form's wrapper around the stream form's wrapper around the platform's failure.
      ASSERT_TRUE(holds<ex::GenericKeyStoreException>(e.getCause()));
      auto platformFailure = platform::causeOf(e.getCause());
      EXPECT_TRUE(holds<platform::IOException>(platformFailure) || holds<platform::KeyStoreException>(platformFailure))
          << platform::fullTextForm(std::current_exception());
      EXPECT_EQ(e.getMessage(), platform::textForm(e.getCause()));
    }
    EXPECT_TRUE(stateOf(c.file) == before);
  }
  EXPECT_EQ(KeyStoreUtils::countAmountOfTrustMaterial(*KeyStoreUtils::loadKeyStore(file, "right", type())), 1);
}

TEST_P(KeyStoreUtilsFile, LinkToAStoreIsFollowedAndKept) {
  auto target = dir / "stores/real.store";
  KeyStoreUtils::add(target, "pw", type(), {root});
  auto link = dir / "link.store";
  fs::create_symlink(target, link);
  KeyStoreUtils::add(link, "pw", type(), {root, intermediate});
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(KeyStoreUtils::countAmountOfTrustMaterial(*KeyStoreUtils::loadKeyStore(target, "pw", type())), 2);
}

INSTANTIATE_TEST_SUITE_P(Types, KeyStoreUtilsFile, ::testing::Values("JKS", "PKCS12"));

TEST(KeyStoreUtils, LoadCreateAndWriteFailures) {
  try {
    KeyStoreUtils::loadKeyStore(static_cast<std::istream*>(nullptr), "pw", "JKS");
    ADD_FAILURE() << "no failure";
  } catch (const platform::IllegalArgumentException& e) {
    EXPECT_EQ(e.getMessage(), "Failed to load the keystore from the provided InputStream because it is null");
  }
  std::istringstream in("");
  try {
    KeyStoreUtils::loadKeyStore(&in, "pw", "BKS");
    ADD_FAILURE() << "no failure";
  } catch (const ex::GenericKeyStoreException& e) {
    EXPECT_TRUE(holds<platform::KeyStoreException>(e.getCause()));
    EXPECT_EQ(e.getMessage(), "tls::platform::KeyStoreException: BKS not found");
  }
  EXPECT_THROW(KeyStoreUtils::createKeyStore("BKS", "pw"), ex::GenericKeyStoreException);

  fixtures::TempDir dir;
  EXPECT_THROW(KeyStoreUtils::loadKeyStore(dir / "missing", "pw", "JKS"), ex::GenericKeyStoreException);
  EXPECT_THROW(KeyStoreUtils::add(dir / "t.bks", "pw", "BKS", {toPlatform(fixtures::Pki().root())}),
               ex::GenericKeyStoreException);
  EXPECT_FALSE(fs::exists(dir / "t.bks"));

  // A store that was never loaded fails on every query, and writing it leaves the file as it was.
  auto unloaded = KeyStore::getInstance("PKCS12");
  EXPECT_THROW(KeyStoreUtils::getAliases(*unloaded), ex::GenericKeyStoreException);
  EXPECT_THROW(KeyStoreUtils::countAmountOfTrustMaterial(*unloaded), ex::GenericKeyStoreException);
  auto kept = dir.write("kept", "old bytes");
  EXPECT_THROW(KeyStoreUtils::write(kept, *unloaded, "pw"), ex::GenericIOException);
  EXPECT_EQ(fixtures::TempDir::readFile(kept), "old bytes");
  EXPECT_THROW(KeyStoreUtils::write(dir.path(), *KeyStoreUtils::createKeyStore("JKS", "pw"), "pw"),
               ex::GenericIOException);
}

TEST(KeyStoreUtils, AmountOfSpecifiedMaterialStopsAskingAtTheBound) {
  fixtures::Pki pki;
  auto store = KeyStoreUtils::createKeyStore("JKS", "pw");
  KeyStoreUtils::add(*store, toPlatform({pki.root(), pki.intermediate(), pki.leaf("a"), pki.leaf("b")}));
  struct Case {
    int bound;
    bool firstHolds;
    int amount;
    int asked;
  } cases[] = {
      {0, true, 0, 0},
      {2, true, 2, 2},
      {1, false, 1, 2},
      {2147483647, false, 3, 4},
  };
  for (const auto& c : cases) {
    int asked = 0;
    auto predicate = [&](const KeyStore&, const std::string& alias) {
      ++asked;
      return c.firstHolds || alias != "cn=fixture-root-ca";
    };
    EXPECT_EQ(KeyStoreUtils::amountOfSpecifiedMaterial(*store, predicate, c.bound), c.amount) << c.bound;
    EXPECT_EQ(asked, c.asked) << c.bound;
  }
  EXPECT_EQ(KeyStoreUtils::countAmountOfTrustMaterial(*store), 4);
}

TEST(KeyStoreUtils, AddInMemoryNeverReplacesAnAliasWhateverItsCase) {
  fixtures::Pki pki;
  auto root = toPlatform(pki.root());
  auto intermediate = toPlatform(pki.intermediate());
  auto store = KeyStoreUtils::createKeyStore("PKCS12", "pw");
  store->setCertificateEntry("CN=Fixture-Root-CA", intermediate);
  KeyStoreUtils::add(*store, {root, root, intermediate});
  EXPECT_EQ(KeyStoreUtils::getAliases(*store),
            (std::vector<std::string>{"CN=Fixture-Root-CA", "cn=fixture-root-ca-0"}));
  EXPECT_EQ(store->getCertificate("CN=Fixture-Root-CA"), intermediate);
  EXPECT_EQ(store->getCertificate("cn=fixture-root-ca-0"), root);
}
