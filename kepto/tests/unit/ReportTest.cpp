// The holder, the statistics report and the print command, byte for byte.
#include <gtest/gtest.h>

#include "kepto/command/PrintCommand.hpp"
#include "kepto/model/CertificateHolder.hpp"
#include "kepto/tests/support/FakeClient.hpp"
#include "kepto/util/StatisticsUtils.hpp"
#include "tls/util/CertificateUtils.hpp"

namespace nl::morvane::kepto::test {
namespace {

using command::PrintCommand;
using model::CertificateHolder;
using nl::morvane::ssl::util::CertificateUtils;
using util::StatisticsUtils;

class ReportTest : public ::testing::Test, protected TestChain {
 protected:
  static std::string report(const CertificateHolder& holder, std::optional<std::filesystem::path> destination = {}) {
    std::ostringstream out;
    StatisticsUtils::printStatics(out, holder, destination);
    return out.str();
  }
};

TEST_F(ReportTest, TwoAddressesWithOneChainGiveTheDuplicateSectionAndTheSummary) {
  CertificateHolder holder({{"https://a1", {leaf, intermediate}}, {"https://a2", {leaf, intermediate}}});
  EXPECT_EQ(holder.getAllCertificates().size(), 4u);
  EXPECT_EQ(holder.getUniqueCertificates(), (std::vector{leaf, intermediate}));
  EXPECT_EQ(holder.getDuplicateCertificates(), (std::vector{leaf, intermediate}));

  EXPECT_EQ(report(holder, std::filesystem::path("/exports/d")),
            "\n"
            "Kepto statistics:\n"
            "- Certificate count\n"
            "\n"
            "  * 2: https://a1\n"
            "         [cn=localhost]\n"
            "         [cn=fixture-intermediate-ca]\n"
            "  * 2: https://a2\n"
            "         [cn=localhost]\n"
            "         [cn=fixture-intermediate-ca]\n"
            "\n"
            "- Duplicate certificate count\n"
            "\n"
            "  * 1: [cn=fixture-intermediate-ca]\n"
            "  * 1: [cn=localhost]\n"
            "\n"
            "Extracted 4 certificates, while also filtering out 2 duplicates which resulted into 2 unique "
            "certificates.\n"
            "It has been exported to /exports/d\n");
}

TEST_F(ReportTest, EdgeCasesOfTheReport) {
  // No certificates at all: no duplicate section and no summary, even with a destination.
  EXPECT_EQ(report(CertificateHolder({{"https://x", {}}, {"http://y", {}}}), std::filesystem::path("/d")),
            "\nKepto statistics:\n- Certificate count\n\n  * 0: https://x\n  * 0: http://y\n\n");

  // A certificate presented twice in one chain; no duplicates elsewhere.
  CertificateHolder twice({{"https://x", {leaf, intermediate, intermediate}}});
  EXPECT_EQ(twice.getDuplicateCertificates(), std::vector{intermediate});
  EXPECT_EQ(report(twice),
            "\nKepto statistics:\n- Certificate count\n\n  * 3: https://x\n         [cn=localhost]\n"
            "         [cn=fixture-intermediate-ca]\n         [cn=fixture-intermediate-ca-0]\n"
            "\n- Duplicate certificate count\n\n  * 1: [cn=fixture-intermediate-ca]\n\n");

  // Without duplicates the full stop follows "certificates"; a relative path is made absolute.
  std::string summary = report(CertificateHolder({{"https://x", {leaf, root}}}), std::filesystem::path("out"));
  EXPECT_NE(summary.find("\nExtracted 2 certificates.\nIt has been exported to " +
                         (std::filesystem::current_path() / "out").string() + "\n"),
            std::string::npos)
      << summary;
  // The empty path names the current directory.
  summary = report(CertificateHolder({{"https://x", {leaf}}}), std::filesystem::path());
  EXPECT_NE(summary.find("It has been exported to " + std::filesystem::current_path().string() + "\n"),
            std::string::npos)
      << summary;
}

TEST_F(ReportTest, ControlCharactersFromACertificateOrAnAddressAreEscaped) {
  auto hostile = toPlatform(pki.leaf(fixtures::CertTemplate{.subject = fixtures::Name::cn("evil\x1b[31mred\x7f")}));
  std::string text = report(CertificateHolder({{"https://x/\x1b]0;t\x07", {hostile}}}));
  EXPECT_NE(text.find("  * 1: https://x/\\x1B]0;t\\x07\n         [cn=evil\\x1B[31mred\\x7F]\n"), std::string::npos)
      << text;
  for (char c : text) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << int(c);
}

class PrintCommandTest : public ReportTest {
 protected:
  std::string print(std::vector<std::string> urls, std::optional<PrintCommand::Format> format = {}) {
    command::CommandContext context{streams.out, streams.err, network.factory()};
    PrintCommand command(context);
    command.sharedProperties.urls = std::move(urls);
    if (format) command.format = *format;
    command.run();
    return streams.out.str();
  }
  FakeNetwork network;
  Streams streams;
};

TEST_F(PrintCommandTest, PemListingIsExact) {
  network.chains["https://one"] = {leaf};
  network.chains["https://two"] = {leaf, intermediate};
  std::string statistics = report(
      CertificateHolder({{"https://one", {leaf}}, {"https://quiet", {}}, {"https://two", {leaf, intermediate}}}));
  EXPECT_EQ(print({"https://one", "https://quiet", "https://two"}, PrintCommand::Format::PEM),
            statistics + "Certificates for url = https://one\n\n" + CertificateUtils::convertToPem(leaf) + "\n\n" +
                "Certificates for url = https://two\n\n" + CertificateUtils::convertToPem(leaf) +
                "\n\n<========== Next certificate for https://two ==========>\n\n" +
                CertificateUtils::convertToPem(intermediate) + "\n\n");
  EXPECT_EQ(network.calls, (std::vector<std::string>{"https://one", "https://quiet", "https://two"}));
}

TEST_F(PrintCommandTest, TextListingIsTheRenderingAndEndsWithThreeLineFeeds) {
  network.chains["https://one"] = {root};
  std::string statistics = report(CertificateHolder({{"https://one", {root}}}));
  EXPECT_EQ(print({"https://one"}), statistics + "Certificates for url = https://one\n\n" + root.toString() + "\n\n\n");
}

}  // namespace
}  // namespace nl::morvane::kepto::test
