// The trust-store exports in the test process; the stores are read back through the library.
#include <gtest/gtest.h>

#include "kepto/command/export/JavaKeyStoreExportCommand.hpp"
#include "kepto/command/export/Pkcs12ExportCommand.hpp"
#include "kepto/tests/support/FakeClient.hpp"
#include "testing/TempDir.hpp"
#include "tls/util/KeyStoreUtils.hpp"

namespace nl::morvane::kepto::test {
namespace {

namespace fs = std::filesystem;
using command::exports::FileExport;
using command::exports::JavaKeyStoreExportCommand;
using command::exports::KeyStoreExportCommand;
using command::exports::Pkcs12ExportCommand;
using nl::morvane::ssl::util::KeyStoreUtils;

class KeyStoreExportTest : public ::testing::Test, protected TestChain, protected CommandSetup {
 protected:
  fixtures::TempDir dir{"kepto-store-"};

  void run(KeyStoreExportCommand& command, std::vector<std::string> urls, std::optional<fs::path> destination,
           std::optional<std::string> password = {}) {
    command.sharedProperties.urls = std::move(urls);
    if (destination) command.destination = destination->string();
    if (password) command.password = tls::platform::core::SecretChars(*password);
    command.run();
  }
  std::vector<X509Certificate> storeOf(const fs::path& path, const std::string& type,
                                       const char* password = "plomvard") {
    return KeyStoreUtils::getCertificates(*KeyStoreUtils::loadKeyStore(path, password, type));
  }
};

TEST_F(KeyStoreExportTest, TheDefaultStoreIsCreatedOnceAndExtendedLater) {
  network.chains["https://a:1"] = {leaf, intermediate};
  network.chains["https://a:2"] = {leaf, intermediate};
  JavaKeyStoreExportCommand jks(context);
  run(jks, {"https://a:1", "https://a:2"}, std::nullopt);
  fs::path store = FileExport::getCurrentDirectory() / "truststore.jks";
  auto entries = storeOf(store, "JKS");
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_NE(streams.out.str().find("It has been exported to " + store.string() + "\n"), std::string::npos);

  // The same certificates again: the file stays as it was, the summary still names it.
  std::string before = fixtures::TempDir::readFile(store);
  auto modified = fs::last_write_time(store);
  Streams again;
  command::CommandContext againContext{again.out, again.err, network.factory()};
  JavaKeyStoreExportCommand second(againContext);
  run(second, {"https://a:1"}, std::nullopt);
  EXPECT_EQ(fixtures::TempDir::readFile(store), before);
  EXPECT_EQ(fs::last_write_time(store), modified);
  EXPECT_NE(again.out.str().find("It has been exported to " + store.string()), std::string::npos);

  // One new certificate: the store holds the old entries and the new one.
  network.chains["https://b"] = {root};
  JavaKeyStoreExportCommand third(context);
  run(third, {"https://b"}, std::nullopt);
  EXPECT_EQ(storeOf(store, "JKS").size(), 3u);
  fs::remove(store);
}

TEST_F(KeyStoreExportTest, Pkcs12DestinationsPasswordsAndEmptyCaptures) {
  network.chains["https://a"] = {leaf, intermediate, root};
  fs::path store = dir / "missing/folders/trust.p12";
  Pkcs12ExportCommand p12(context);
  run(p12, {"https://a"}, store, "other");
  EXPECT_EQ(storeOf(store, "PKCS12", "other").size(), 3u);

  // A password that does not open the existing store: the failure leaves the command, the file stays.
  std::string before = fixtures::TempDir::readFile(store);
  network.chains["https://b"] = {toPlatform(pki.leaf("b.example"))};
  Pkcs12ExportCommand wrong(context);
  EXPECT_THROW(run(wrong, {"https://b"}, store), nl::morvane::ssl::exception::GenericKeyStoreException);
  EXPECT_EQ(fixtures::TempDir::readFile(store), before);

  // Nothing captured: no store, no summary.
  Streams quiet;
  command::CommandContext quietContext{quiet.out, quiet.err, network.factory()};
  Pkcs12ExportCommand none(quietContext);
  run(none, {"https://silent"}, dir / "none.p12");
  EXPECT_FALSE(fs::exists(dir / "none.p12"));
  EXPECT_EQ(quiet.out.str(), "\nKepto statistics:\n- Certificate count\n\n  * 0: https://silent\n\n");
}

}  // namespace
}  // namespace nl::morvane::kepto::test
