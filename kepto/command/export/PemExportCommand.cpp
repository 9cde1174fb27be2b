/*
 * Builds PEM text per certificate or per chain, with or without the two header lines, for the
 * inherited plan and write steps.
 */
#include "kepto/command/export/PemExportCommand.hpp"

#include "tls/util/CertificateUtils.hpp"

namespace nl::morvane::kepto::command::exports {

using nl::morvane::ssl::util::CertificateUtils;

namespace {
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}
}  // namespace

void PemExportCommand::run() {
  auto holder = sharedProperties.getCertificateHolder();
  auto planned = plan(holder);
  write(holder, planned);
}

// Returns what follows the second line feed: "s\ni\nP" has them at 1 and 3, so index 4 yields "P".
// Text with fewer line feeds gives the empty text.
std::string PemExportCommand::removeHeader(std::string_view pem) {
  int lineFeeds = 0;
  for (std::size_t i = 0; i < pem.size(); ++i) {
    if (lineFeeds >= 2) return std::string(pem.substr(i));
    if (pem[i] == '\n') ++lineFeeds;
  }
  return {};
}

std::string PemExportCommand::block(const X509Certificate& certificate) const {
  std::string pem = CertificateUtils::convertToPem(certificate);
  return includeHeader ? pem : removeHeader(pem);
}

CombinableFileExport::Bytes PemExportCommand::encodeCertificate(const X509Certificate& certificate) {
  return bytesOf(block(certificate));
}

CombinableFileExport::Bytes PemExportCommand::encodeChain(const std::vector<X509Certificate>& chain) {
  std::string text;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // A block has no final line feed, so without this its last line would run into the next block.
    if (i > 0) text += '\n';
    text += block(chain[i]);
  }
  return bytesOf(text);
}

}  // namespace nl::morvane::kepto::command::exports
