#pragma once
// The command tree of kepto and the parsing of one command line into its leaf command.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kepto/command/CommandContext.hpp"
#include "tls/platform/core/SecretChars.hpp"

namespace nl::morvane::kepto::cli {

enum class Kind { Text, TextList, Int32, Flag, Choice, Secret };

struct OptionDecl {
  std::string shortName{};  // "-u", or empty
  std::string longName{};   // "--url"
  Kind kind = Kind::Text;
  std::string label{};  // "<url>" in the usage
  std::string description{};
  bool required = false;
  bool flagDefault = false;            // Flag: the value without the option
  std::vector<std::string> choices{};  // Choice: matched ignoring ASCII case
  // The setter that fits the kind (Choice: setText with the choice as declared).
  std::function<void(std::string)> setText{};
  std::function<void(std::int32_t)> setInt{};
  std::function<void(bool)> setFlag{};
  std::function<void(tls::platform::core::SecretChars)> setSecret{};
};

struct CommandNode {
  std::string name{};
  std::vector<std::string> aliases{};
  std::string description{};
  std::vector<OptionDecl> options{};
  std::vector<CommandNode> subcommands{};
  command::Runnable* runnable = nullptr;
};

// A rejected command line: one line of text and the command whose usage goes with it.
class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& message, std::vector<const CommandNode*> path)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::vector<const CommandNode*>& path() const noexcept { return path_; }

 private:
  std::vector<const CommandNode*> path_;
};

// Reads a secret for the prompt text; nullopt when the input ended first.
using SecretReader = std::function<std::optional<tls::platform::core::SecretChars>(const std::string& prompt)>;

class CommandLine {
 public:
  // Fills the options of the leaf command that the words name, reads the secrets it was given, and
  // returns it. ParseError for every rejected command line; nothing is prompted then. No error text
  // repeats a word that may be a secret (free words are named by position, unknown options only up
  // to "=", flag values not at all).
  static command::Runnable& parse(const CommandNode& root, const std::vector<std::string>& args,
                                  const SecretReader& readSecret);
  // "Usage: ..." of the command at the end of the path, with its options or sub-commands.
  static std::string usage(const std::vector<const CommandNode*>& path);
};

}  // namespace nl::morvane::kepto::cli
