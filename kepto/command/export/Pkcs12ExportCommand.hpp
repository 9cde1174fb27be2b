/*
 * Fixes the key store export to the PKCS12 type; the inherited run asks the overrides here for the
 * store type and the default file's extension.
 */
#pragma once

#include <string_view>

#include "kepto/command/export/KeyStoreExportCommand.hpp"

namespace nl::morvane::kepto::command::exports {

class Pkcs12ExportCommand : public KeyStoreExportCommand {
 public:
  static constexpr std::string_view kName = "pkcs12";
  static constexpr std::string_view kDescription = "Export the extracted certificate to a PKCS12/p12 type truststore";

  explicit Pkcs12ExportCommand(const CommandContext& context) : KeyStoreExportCommand(context) {}

  // Without a destination this gives "truststore.p12".
  std::string getFileExtension() const override { return ".p12"; }
  std::string getKeyStoreType() const override { return "PKCS12"; }
};

}  // namespace nl::morvane::kepto::command::exports
