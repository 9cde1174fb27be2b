#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "tls/platform/core/SecretChars.hpp"

namespace nl::morvane::kepto::cli {

// Reads one line as a secret. When standard input is a terminal the prompt goes to the terminal
// and the answer is read with echo off (the terminal mode is restored, also when a signal ends the
// process); otherwise the prompt goes to the error stream and one line is read from the input
// stream. One trailing carriage return is dropped. nullopt when the input ended before any byte.
class SecretPrompt final {
 public:
  SecretPrompt() = delete;

  static std::optional<tls::platform::core::SecretChars> read(const std::string& prompt, std::istream& in,
                                                              std::ostream& err);
};

}  // namespace nl::morvane::kepto::cli
