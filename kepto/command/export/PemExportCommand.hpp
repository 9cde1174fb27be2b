#pragma once

#include <string>
#include <string_view>

#include "kepto/command/export/CombinableFileExport.hpp"

namespace nl::morvane::kepto::command::exports {

// PEM files (UTF-8, no final line feed) per certificate or per address.
class PemExportCommand : public CombinableFileExport {
 public:
  static constexpr std::string_view kName = "pem";
  static constexpr std::string_view kDescription =
      "Export the extracted certificate to a base64 encoded string also known as PEM";

  explicit PemExportCommand(const CommandContext& context) : CombinableFileExport(context) {}

  bool includeHeader = true;

  void run() override;

  // The block without its first two lines (the subject and issuer lines).
  static std::string removeHeader(std::string_view pem);

 protected:
  Bytes encodeCertificate(const X509Certificate& certificate) override;
  Bytes encodeChain(const std::vector<X509Certificate>& chain) override;
  std::string combinedExtension() const override { return ".crt"; }
  std::string singleFileName(const std::string& url) const override { return getBaseName(url); }

 private:
  std::string block(const X509Certificate& certificate) const;
};

}  // namespace nl::morvane::kepto::command::exports
