/*
 * Fixes the key store export to the JKS type; the inherited run asks the overrides here for the
 * store type and the default file's extension.
 */
#pragma once

#include <string_view>

#include "kepto/command/export/KeyStoreExportCommand.hpp"

namespace nl::morvane::kepto::command::exports {

class JavaKeyStoreExportCommand : public KeyStoreExportCommand {
 public:
  static constexpr std::string_view kName = "jks";
  static constexpr std::string_view kDescription =
      "Export the extracted certificate to a JKS (Java KeyStore) type truststore";

  explicit JavaKeyStoreExportCommand(const CommandContext& context) : KeyStoreExportCommand(context) {}

  // Without a destination this gives "truststore.jks".
  std::string getFileExtension() const override { return ".jks"; }
  std::string getKeyStoreType() const override { return "JKS"; }
};

}  // namespace nl::morvane::kepto::command::exports
