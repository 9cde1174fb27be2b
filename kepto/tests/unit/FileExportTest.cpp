// The der and pem exports: every mode, the file names (clash counter, safe names) and contents.
#include <gtest/gtest.h>

#include <set>

#include "kepto/command/export/DerExportCommand.hpp"
#include "kepto/command/export/PemExportCommand.hpp"
#include "kepto/tests/support/FakeClient.hpp"
#include "kepto/util/SafeFileName.hpp"
#include "testing/TempDir.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/util/CertificateUtils.hpp"

namespace nl::morvane::kepto::test {
namespace {

namespace fs = std::filesystem;
using command::exports::CombinableFileExport;
using command::exports::DerExportCommand;
using command::exports::FileExport;
using command::exports::PemExportCommand;
using nl::morvane::ssl::util::CertificateUtils;
using util::SafeFileName;

// Turns encoded bytes into a string, so they compare directly with file contents read as text.
std::string bytesText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// File name -> content of every entry of the folder; fails on anything but a regular file.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // The iterator does not descend, so a file that ended up in a subfolder shows itself as a
  // directory and fails the check.
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    files[entry.path().filename().string()] = fixtures::TempDir::readFile(entry.path());
  }
  return files;
}

TEST(FileNameTest, ReformatRemoveHeaderAndSafeNames) {
  EXPECT_EQ(FileExport::reformatFileName("shop.example.test"), "shop-example-test");
  // The C++ literal stands for a..b\c.\.d: each run of dots and backslashes, mixed or not, becomes
  // a single dash.
  EXPECT_EQ(FileExport::reformatFileName("a..b\\c.\\.d"), "a-b-c-d");
  EXPECT_EQ(FileExport::reformatFileName("[::1]"), "[::1]");
  EXPECT_EQ(PemExportCommand::removeHeader(
                "subject=x\nissuer=y\n-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----"),
            "-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----");

  // Characters unfit for a name become % and two hex digits. The percent sign is encoded as well,
  // so "a%2Fb" and "a/b" cannot meet in one name. A leading dot is judged on the complete name: an
  // empty base gives ".crt" and thus "%2Ecrt", and ".." gives "...crt", where only the first dot
  // changes.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"cn=localhost", "cn=localhost.crt"},
      {"cn=a/b", "cn=a%2Fb.crt"},
      {"cn=50%", "cn=50%25.crt"},
      {"cn=a\nb\x1b\x7f", "cn=a%0Ab%1B%7F.crt"},
      {"", "%2Ecrt"},
      {"..", "%2E..crt"},
  };
  for (const auto& [base, name] : names) EXPECT_EQ(SafeFileName::of(base, ".crt"), name) << base;
  // 253 characters that grow to 453 before the extension, since each of the 100 slashes becomes
  // "%2F". The limit has to hold for the encoded length.
  std::string longAlias = "cn=" + std::string(150, 'x') + std::string(100, '/');
  std::string longName = SafeFileName::of(longAlias, ".crt");
  EXPECT_LE(longName.size(), SafeFileName::kMaxBytes);
  EXPECT_EQ(longName.substr(longName.size() - 4), ".crt");
  // The two aliases differ only in their last character, so a name made from the front part alone
  // would lose the difference.
  EXPECT_NE(longName, SafeFileName::of(longAlias + "y", ".crt"));
  EXPECT_EQ(longName.find('/'), std::string::npos);
}

class FileExportTest : public ::testing::Test, protected TestChain, protected CommandSetup {
 protected:
  fixtures::TempDir dir{"kepto-export-"};

  // Sets the fields directly and so skips the command line. Without a destination the field stays
  // unset, which sends the export to the current directory. The order of the addresses matters,
  // because clash numbers are handed out along it.
  template <class Command>
  void run(Command& command, std::vector<std::string> urls, std::optional<fs::path> destination, bool combined) {
    command.sharedProperties.urls = std::move(urls);
    if (destination) command.destination = destination->string();
    command.combined = combined;
    command.run();
  }
  std::string summaryFor(const fs::path& path) { return "It has been exported to " + path.string() + "\n"; }
};

TEST_F(FileExportTest, PerCertificateFilesAreNamedByAliasOverAllAddresses) {
  network.chains["https://a:1"] = {leaf, intermediate};
  network.chains["https://a:2"] = {leaf, intermediate};
  DerExportCommand der(context);
  run(der, {"https://a:1", "https://a:2"}, dir.path(), false);
  std::string l = bytesText(leaf.getEncoded()), i = bytesText(intermediate.getEncoded());
  // Both addresses deliver the same two certificates. Each alias counts its own repeats from 0, so
  // the second localhost becomes "cn=localhost-0" and the second intermediate also gets 0.
  EXPECT_EQ(filesIn(dir.path()), (std::map<std::string, std::string>{{"cn=localhost.crt", l},
                                                                     {"cn=fixture-intermediate-ca.crt", i},
                                                                     {"cn=localhost-0.crt", l},
                                                                     {"cn=fixture-intermediate-ca-0.crt", i}}));
  // Two chains of two make 4 certificates, 2 of them repeats. The filtering concerns this count
  // only: all four files were written above.
  EXPECT_NE(streams.out.str().find("Extracted 4 certificates, while also filtering out 2 duplicates which resulted "
                                   "into 2 unique certificates.\n" +
                                   summaryFor(dir.path())),
            std::string::npos);

  fixtures::TempDir pemDir{"kepto-pem-"};
  PemExportCommand pem(context);
  pem.includeHeader = false;
  run(pem, {"https://a:1"}, pemDir.path(), false);
  auto files = filesIn(pemDir.path());
  EXPECT_EQ(files.at("cn=localhost.crt"), PemExportCommand::removeHeader(CertificateUtils::convertToPem(leaf)));
  // rfind with position 0 can match only at the start, so this asks whether the file begins with
  // the BEGIN line.
  EXPECT_EQ(files.at("cn=localhost.crt").rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
}

TEST_F(FileExportTest, CombinedFilesPerAddressTakeTheClashCounter) {
  network.chains["https://a.example:1"] = {leaf, intermediate};
  network.chains["https://a.example:3"] = {leaf};
  network.chains["https://b.example:4"] = {intermediate, root};
  network.chains["https://b.example:5"] = {root};
  DerExportCommand der(context);
  // The second address yields nothing: no file, but its clash still takes a number.
  run(der,
      {"https://a.example:1", "https://a.example:2", "https://a.example:3", "https://b.example:4",
       "https://b.example:5"},
      dir / "out", true);
  auto files = filesIn(dir / "out");
  std::set<std::string> names;
  for (const auto& [name, content] : files) names.insert(name);
  // Here one counter serves all hosts: a.example:2 takes 0 without leaving a file, a.example:3
  // gets 1, and b.example:5 gets 2 although it is the first clash of its own host.
  EXPECT_EQ(names, (std::set<std::string>{"a-example.p7b", "a-example-1.p7b", "b-example.p7b", "b-example-2.p7b"}));
  auto bundle = tls::platform::x509::CertificateFactory::generateCertificates(
      std::vector<std::uint8_t>(files["a-example.p7b"].begin(), files["a-example.p7b"].end()));
  // Compared as sets, so the order of the certificates inside the bundle is not part of the check.
  EXPECT_EQ(std::set<std::string>({bytesText(bundle.at(0).getEncoded()), bytesText(bundle.at(1).getEncoded())}),
            std::set<std::string>({bytesText(leaf.getEncoded()), bytesText(intermediate.getEncoded())}));
  EXPECT_EQ(bytesText(tls::platform::x509::CertPathEncoder::pkcs7({root})), files["b-example-2.p7b"]);
  EXPECT_NE(streams.out.str().find(summaryFor(dir / "out")), std::string::npos);

  // A host that is itself named like a suffixed name is not overwritten.
  network.chains = {{"https://a-0", {root}}, {"https://a:1", {leaf}}, {"https://a:2", {intermediate}}};
  PemExportCommand pem(context);
  run(pem, {"https://a-0", "https://a:1", "https://a:2"}, dir / "pem", true);
  files = filesIn(dir / "pem");
  // The second "a" would become "a-0", but the first host already has that name, so it moves on to
  // 1. Numbering also starts afresh with the new command, as the der export before had reached 2.
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"a-0.crt", CertificateUtils::convertToPem(root)},
                                                       {"a.crt", CertificateUtils::convertToPem(leaf)},
                                                       {"a-1.crt", CertificateUtils::convertToPem(intermediate)}}));
}

TEST_F(FileExportTest, OneAddressCombinedIsOneFile) {
  network.chains["https://shop.example.test:8443/x"] = {leaf, intermediate};
  // No destination is given in the first two exports, so their files land in the working directory
  // that the test environment has set.
  fs::path cwd = FileExport::getCurrentDirectory();

  DerExportCommand der(context);
  run(der, {"https://shop.example.test:8443/x"}, std::nullopt, true);
  // Port and path play no part in the name. The der export keeps the dots of the host, whereas the
  // pem export below turns them into dashes.
  EXPECT_EQ(fixtures::TempDir::readFile(cwd / "shop.example.test.p7b"),
            bytesText(tls::platform::x509::CertPathEncoder::pkcs7({leaf, intermediate})));
  EXPECT_NE(streams.out.str().find(summaryFor(cwd / "shop.example.test.p7b")), std::string::npos);

  PemExportCommand pem(context);
  run(pem, {"https://shop.example.test:8443/x"}, std::nullopt, true);
  EXPECT_EQ(fixtures::TempDir::readFile(cwd / "shop-example-test.crt"),
            CertificateUtils::convertToPem(leaf) + "\n" + CertificateUtils::convertToPem(intermediate));
  // The working directory is shared by the tests of this binary, so the two files must not stay
  // behind.
  fs::remove(cwd / "shop.example.test.p7b");
  fs::remove(cwd / "shop-example-test.crt");

  // The destination is the file itself; its folders are made; an older, longer file is replaced.
  fs::path target = dir / "new/folders/chain.pem";
  dir.write("new/folders/chain.pem", std::string(20000, 'z'));
  PemExportCommand headless(context);
  headless.includeHeader = false;
  run(headless, {"https://shop.example.test:8443/x"}, target, true);
  // Equality over the whole content would fail if even one 'z' of the old file were left behind
  // the new text.
  EXPECT_EQ(fixtures::TempDir::readFile(target),
            PemExportCommand::removeHeader(CertificateUtils::convertToPem(leaf)) + "\n" +
                PemExportCommand::removeHeader(CertificateUtils::convertToPem(intermediate)));

  // A destination written with a final or a doubled slash still names that file.
  Streams slashed;
  // Separate streams, because the fixture's output already holds summaries of earlier exports that
  // a search could find by mistake.
  command::CommandContext slashedContext{slashed.out, slashed.err, network.factory()};
  DerExportCommand slashedDer(slashedContext);
  run(slashedDer, {"https://shop.example.test:8443/x"}, dir.path().string() + "//bundle/", true);
  EXPECT_TRUE(fs::is_regular_file(dir / "bundle"));
  // The summary names the cleaned path, without the doubled or the final slash.
  EXPECT_NE(slashed.out.str().find(summaryFor(dir / "bundle")), std::string::npos) << slashed.out.str();

  // No certificates: no file and no summary.
  Streams quiet;
  command::CommandContext quietContext{quiet.out, quiet.err, network.factory()};
  DerExportCommand none(quietContext);
  run(none, {"https://nothing.example"}, dir / "none.p7b", true);
  EXPECT_FALSE(fs::exists(dir / "none.p7b"));
  // The statistics are still printed, with a count of 0 for the address; the exact comparison
  // proves that no summary line follows.
  EXPECT_EQ(quiet.out.str(), "\nKepto statistics:\n- Certificate count\n\n  * 0: https://nothing.example\n\n");

  // A directory as the single file cannot be written; the failure leaves the command.
  DerExportCommand onDirectory(context);
  EXPECT_THROW(run(onDirectory, {"https://shop.example.test:8443/x"}, dir.path(), true), std::exception);
}

TEST_F(FileExportTest, HostileSubjectsStayOnePlainNameInTheFolder) {
  // Issues a leaf with the given subject from the fixture's own authority.
  auto make = [&](const fixtures::Name& subject) {
    return toPlatform(pki.leaf(fixtures::CertTemplate{.subject = subject}));
  };
  using fixtures::Name;
  network.chains["https://evil"] = {make(Name::cn("a/b")), make(Name::cn("../../etc/passwd")),
                                    make(Name::cn("line\nbreak\x1b[31m")), make(Name::cn(std::string(300, 'n'))),
                                    make(Name())};
  // The headers stay on by default, so the subject text reaches the file contents as well as the
  // names.
  PemExportCommand pem(context);
  run(pem, {"https://evil"}, dir.path(), false);
  auto files = filesIn(dir.path());
  // One file per certificate: none overwrote another, and none was written outside the folder.
  ASSERT_EQ(files.size(), 5u);
  EXPECT_TRUE(files.count("cn=a%2Fb.crt"));
  // The dots of "../../etc/passwd" are dropped when the alias is formed; the three slashes remain
  // and are encoded.
  EXPECT_TRUE(files.count("cn=%2F%2Fetc%2Fpasswd.crt"));
  // The line break is already a dash in the alias, while the escape character survives until the
  // file name is made and becomes %1B.
  EXPECT_TRUE(files.count("cn=line-break%1B[31m.crt"));
  // A certificate without a subject has an empty alias, which leaves only the extension with its
  // dot encoded.
  EXPECT_TRUE(files.count("%2Ecrt"));
  for (const auto& [name, content] : files) {
    // This also covers the subject of 300 letters, whose shortened name is not spelled out above.
    EXPECT_LE(name.size(), SafeFileName::kMaxBytes);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\x1b'), 0) << name;  // PEM headers carry no raw control
  }
}

}  // namespace
}  // namespace nl::morvane::kepto::test
