/*
 * Decides which files a certificate export produces and then writes them. plan works out paths and
 * encoded contents, and write stores them and reports the statistics, so an encoding failure in
 * plan comes before any file of that plan is written.
 */
#include "kepto/command/export/CombinableFileExport.hpp"

#include <set>

#include "kepto/util/SafeFileName.hpp"
#include "kepto/util/StatisticsUtils.hpp"
#include "tls/util/CertificateUtils.hpp"
#include "tls/util/internal/IOUtils.hpp"

namespace nl::morvane::kepto::command::exports {

using nl::morvane::ssl::util::CertificateUtils;
using util::SafeFileName;

CombinableFileExport::Plan CombinableFileExport::plan(model::CertificateHolder& holder) {
  Plan plan;
  const auto& urlsToCertificates = holder.getUrlsToCertificates();
  // The holder is expected to come from the same sharedProperties: one distinct url then means
  // exactly one entry, which front() relies on.
  if (combined && sharedProperties.getUrls().size() == 1) {
    const auto& [url, certificates] = urlsToCertificates.front();
    if (certificates.empty()) return plan;
    // Here a given destination is the path of the file itself, used unchanged; in the other cases
    // files are placed inside a directory.
    auto path =
        getDestination().value_or(getCurrentDirectory() / SafeFileName::of(singleFileName(url), combinedExtension()));
    plan.files.push_back({path, encodeChain(certificates)});
    plan.exportPath = path;
    return plan;
  }

  auto directory = getOutputDirectory();
  plan.exportPath = directory;
  if (combined) {
    std::set<std::string> held;
    for (const auto& [url, certificates] : urlsToCertificates) {
      std::string name = getBaseName(url);
      if (held.count(name)) {
        // A suffixed name can equal a name held already (a host that is itself called "a-0"):
        // the counter goes on, so that no file of this run replaces another.
        std::string suffixed;
        // With "a" and "a-0" held and the counter at 0, the loop tries "a-0", then settles on
        // "a-1" and leaves the counter at 2.
        do suffixed = name + "-" + std::to_string(nameClashCounter_++);
        while (held.count(suffixed));
        name = suffixed;
      }
      // An url without certificates holds no name, so a later url with the same base name can
      // still use it without a suffix.
      if (certificates.empty()) continue;
      held.insert(name);
      plan.files.push_back({directory / SafeFileName::of(name, combinedExtension()), encodeChain(certificates)});
    }
  } else {
    for (const auto& [alias, certificate] : CertificateUtils::generateAliases(holder.getAllCertificates())) {
      plan.files.push_back({directory / SafeFileName::of(alias, ".crt"), encodeCertificate(certificate)});
    }
  }
  return plan;
}

void CombinableFileExport::write(const model::CertificateHolder& holder, const Plan& plan) {
  for (const auto& file : plan.files) ssl::util::internal::IOUtils::write(file.path, file.content);
  util::StatisticsUtils::printStatics(context_.out, holder, plan.exportPath);
}

}  // namespace nl::morvane::kepto::command::exports
