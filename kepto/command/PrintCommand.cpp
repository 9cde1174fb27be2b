/*
 * Captures the certificates of the requested urls, writes the statistics and then lists the
 * certificates as PEM or as text. The urls and certificate listings pass through
 * TerminalText::escape before they reach the output.
 */
#include "kepto/command/PrintCommand.hpp"

#include <string>

#include <fmt/format.h>

#include "kepto/util/StatisticsUtils.hpp"
#include "kepto/util/TerminalText.hpp"
#include "tls/util/CertificateUtils.hpp"

namespace nl::morvane::kepto::command {

using nl::morvane::ssl::util::CertificateUtils;
using util::TerminalText;

void PrintCommand::run() {
  auto holder = sharedProperties.getCertificateHolder();
  util::StatisticsUtils::printStatics(context_.out, holder);

  // The whole listing is gathered before it is written, so an exception while converting a
  // certificate leaves no partial listing behind the statistics.
  std::string text;
  for (const auto& [url, certificates] : holder.getUrlsToCertificates()) {
    if (certificates.empty()) continue;
    std::string shownUrl = TerminalText::escape(url);
    std::string delimiter = fmt::format("\n\n<========== Next certificate for {} ==========>\n\n", shownUrl);
    std::string body;
    for (std::size_t i = 0; i < certificates.size(); ++i) {
      // The delimiter stands between certificates only: three certificates get two delimiters, and
      // a single one gets none.
      if (i > 0) body += delimiter;
      std::string listing =
          format == Format::PEM ? CertificateUtils::convertToPem(certificates[i]) : certificates[i].toString();
      body += TerminalText::escape(listing, true);
    }
    // The text rendering's block ends with one more line feed than the PEM one.
    text += fmt::format("Certificates for url = {}\n\n{}\n\n", shownUrl, body);
    if (format == Format::X509) text += "\n";
  }
  context_.out << text;
  context_.out.flush();
}

}  // namespace nl::morvane::kepto::command
