#include "kepto/util/StatisticsUtils.hpp"

#include <map>
#include <string>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "kepto/util/TerminalText.hpp"
#include "tls/platform/text/Text.hpp"
#include "tls/util/CertificateUtils.hpp"

namespace nl::morvane::kepto::util {

using nl::morvane::ssl::util::CertificateUtils;

void StatisticsUtils::printStatics(std::ostream& out, const model::CertificateHolder& certificateHolder,
                                   const std::optional<std::filesystem::path>& destination) {
  std::string text = "\nKepto statistics:\n- Certificate count\n\n";
  for (const auto& [url, certificates] : certificateHolder.getUrlsToCertificates()) {
    text += fmt::format("  * {}: {}\n", certificates.size(), TerminalText::escape(url));
    for (const auto& entry : CertificateUtils::generateAliases(certificates)) {
      text += fmt::format("         [{}]\n", TerminalText::escape(entry.first));
    }
  }

  const auto& duplicates = certificateHolder.getDuplicateCertificates();
  if (!duplicates.empty()) {
    text += "\n- Duplicate certificate count\n\n";
    // Ordered as the aliases' UTF-16 code units compare, so capitals come before small letters.
    // The alias's bytes break ties between texts that only differ in invalid UTF-8.
    std::map<std::pair<std::u16string, std::string>, int> counts;
    for (const auto& certificate : duplicates) {
      std::string alias = CertificateUtils::generateAlias(certificate);
      ++counts[{tls::platform::text::utf8ToUtf16(alias), alias}];
    }
    for (const auto& [key, count] : counts) {
      text += fmt::format("  * {}: [{}]\n", count, TerminalText::escape(key.second));
    }
  }
  text += "\n";

  const auto& all = certificateHolder.getAllCertificates();
  if (destination && !all.empty()) {
    std::string note;
    if (!duplicates.empty()) {
      note = fmt::format(", while also filtering out {} duplicates which resulted into {} unique certificates",
                         duplicates.size(), certificateHolder.getUniqueCertificates().size());
    }
    // The empty path (from "-d ''") is the current directory, which the files went to.
    auto shown = destination->empty() ? std::filesystem::current_path() : std::filesystem::absolute(*destination);
    text += fmt::format("Extracted {} certificates{}.\nIt has been exported to {}\n", all.size(), note,
                        TerminalText::escape(shown.string()));
  }
  out << text;
  out.flush();
}

}  // namespace nl::morvane::kepto::util
