#pragma once
// The top command and the export group: neither runs anything of its own.
#include <string_view>

namespace nl::morvane::kepto::command {

class Kepto {
 public:
  static constexpr std::string_view kName = "kepto";
  static constexpr std::string_view kDescription = "CLI tool to extracts server certificates";
};

class ExportCommand {
 public:
  static constexpr std::string_view kName = "export";
  static constexpr std::string_view kDescription = "Export the extracted certificate to the provided output type";
};

}  // namespace nl::morvane::kepto::command
