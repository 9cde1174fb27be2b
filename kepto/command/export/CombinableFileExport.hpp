#pragma once
// The der and pem exports: one file per certificate, or with "combined" one file per address.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kepto/command/export/FileExport.hpp"
#include "kepto/model/CertificateHolder.hpp"

namespace nl::morvane::kepto::command::exports {

class CombinableFileExport : public FileExport {
 public:
  bool combined = false;

 protected:
  using X509Certificate = tls::platform::x509::X509Certificate;
  using Bytes = std::vector<std::uint8_t>;

  struct File {
    std::filesystem::path path;
    Bytes content;
  };

  explicit CombinableFileExport(const CommandContext& context) : FileExport(context) {}

  // Every file of the mode the options select, contents built and names chosen (clash counter
  // applied), and the path the summary reports. Nothing is written here.
  struct Plan {
    std::vector<File> files;
    std::optional<std::filesystem::path> exportPath;
  };
  Plan plan(model::CertificateHolder& holder);
  // Writes every planned file, then prints the statistics with the export path.
  void write(const model::CertificateHolder& holder, const Plan& plan);

  virtual Bytes encodeCertificate(const X509Certificate& certificate) = 0;
  virtual Bytes encodeChain(const std::vector<X509Certificate>& chain) = 0;
  // The extension of a combined file (the single-address file included).
  virtual std::string combinedExtension() const = 0;
  // The name of the one file of a single address exported combined, without destination.
  virtual std::string singleFileName(const std::string& url) const = 0;

  std::int32_t nameClashCounter_ = 0;
};

}  // namespace nl::morvane::kepto::command::exports
