#pragma once
// Base of every export command: the connection options, the destination and file naming.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kepto/command/CommandContext.hpp"
#include "kepto/command/SharedProperties.hpp"

namespace nl::morvane::kepto::command::exports {

class FileExport : public Runnable {
 public:
  SharedProperties sharedProperties;
  std::optional<std::string> destination;

  // The absolute working directory of the process, taken once on first use.
  static const std::filesystem::path& getCurrentDirectory();
  // The destination as a path when the option was given (repeated and final slashes dropped);
  // existence is not checked.
  std::optional<std::filesystem::path> getDestination() const;
  // Every run of full stops and backslashes replaced by one "-".
  static std::string reformatFileName(std::string_view fileName);

 protected:
  explicit FileExport(const CommandContext& context) : sharedProperties(context), context_(context) {}

  // The destination when given, else the current directory.
  std::filesystem::path getOutputDirectory() const;
  // The host of the address through reformatFileName; the empty text for an address without host.
  static std::string getBaseName(const std::string& url);

  const CommandContext& context_;
};

}  // namespace nl::morvane::kepto::command::exports
