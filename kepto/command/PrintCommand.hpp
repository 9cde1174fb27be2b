#pragma once

#include <string_view>

#include "kepto/command/CommandContext.hpp"
#include "kepto/command/SharedProperties.hpp"

namespace nl::morvane::kepto::command {

// Captures the chains and writes them to standard output, after the statistics report.
class PrintCommand : public Runnable {
 public:
  static constexpr std::string_view kName = "print";
  static constexpr std::string_view kDescription = "Prints the extracted certificates to the console";

  enum class Format { PEM, X509 };

  explicit PrintCommand(const CommandContext& context) : sharedProperties(context), context_(context) {}

  SharedProperties sharedProperties;
  Format format = Format::X509;

  void run() override;

 private:
  const CommandContext& context_;
};

}  // namespace nl::morvane::kepto::command
