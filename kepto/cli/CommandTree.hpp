/*
 * Owns the command objects together with the node tree that points at them, so that filling
 * options through root changes the very objects that are run afterwards.
 */
#pragma once
// Every command of kepto, created once with its defaults, and the declaration of their options.
#include "kepto/cli/CommandLine.hpp"
#include "kepto/command/CommandContext.hpp"
#include "kepto/command/PrintCommand.hpp"
#include "kepto/command/export/DerExportCommand.hpp"
#include "kepto/command/export/JavaKeyStoreExportCommand.hpp"
#include "kepto/command/export/PemExportCommand.hpp"
#include "kepto/command/export/Pkcs12ExportCommand.hpp"

namespace nl::morvane::kepto::cli {

class CommandTree {
 public:
  explicit CommandTree(const command::CommandContext& context);
  // The nodes hold addresses of this object's own members; in a copy they would still lead to the
  // original's commands.
  CommandTree(const CommandTree&) = delete;
  CommandTree& operator=(const CommandTree&) = delete;

  const CommandNode& root() const noexcept { return root_; }

  command::PrintCommand print;
  command::exports::Pkcs12ExportCommand pkcs12;
  command::exports::JavaKeyStoreExportCommand jks;
  command::exports::DerExportCommand der;
  command::exports::PemExportCommand pem;

 private:
  CommandNode root_;
};

}  // namespace nl::morvane::kepto::cli
