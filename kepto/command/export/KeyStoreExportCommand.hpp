#pragma once
// The trust-store exports: every distinct captured certificate as a trusted entry of one key store,
// extending a store that exists at the path.
#include <string>

#include "kepto/command/export/FileExport.hpp"
#include "tls/platform/core/SecretChars.hpp"

namespace nl::morvane::kepto::command::exports {

class KeyStoreExportCommand : public FileExport {
 public:
  tls::platform::core::SecretChars password{"plomvard"};

  // Without certificates nothing is read or written; otherwise the store at the destination (or
  // "truststore" + extension in the current directory) gains the certificates it lacks.
  void run() override;

  virtual std::string getFileExtension() const = 0;
  virtual std::string getKeyStoreType() const = 0;

 protected:
  explicit KeyStoreExportCommand(const CommandContext& context) : FileExport(context) {}
};

}  // namespace nl::morvane::kepto::command::exports
