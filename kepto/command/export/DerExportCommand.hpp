#pragma once

#include <string_view>

#include "kepto/command/export/CombinableFileExport.hpp"

namespace nl::morvane::kepto::command::exports {

// DER files per certificate, or PKCS#7 bundles (".p7b") per address.
class DerExportCommand : public CombinableFileExport {
 public:
  static constexpr std::string_view kName = "der";
  static constexpr std::string_view kDescription =
      "Export the extracted certificate to a binary form also known as DER";

  explicit DerExportCommand(const CommandContext& context) : CombinableFileExport(context) {}

  // A certificate-encoding failure is reported as "Failed to export the certificates. Error
  // message: ..." on standard error, without statistics, and ends the run as failed.
  void run() override;

 protected:
  Bytes encodeCertificate(const X509Certificate& certificate) override;
  Bytes encodeChain(const std::vector<X509Certificate>& chain) override;
  std::string combinedExtension() const override { return ".p7b"; }
  // The host as it is, full stops kept.
  std::string singleFileName(const std::string& url) const override;
};

}  // namespace nl::morvane::kepto::command::exports
