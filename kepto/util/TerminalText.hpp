#pragma once

#include <string>
#include <string_view>

namespace nl::morvane::kepto::util {

// Text of outside origin (a certificate, a server, an address) made safe for a terminal: C0
// controls, DEL, C1 controls and bytes that are not valid UTF-8 become "\xNN". Line feeds are kept
// only when asked for, for renderings whose line structure is their own.
class TerminalText final {
 public:
  TerminalText() = delete;

  static std::string escape(std::string_view text, bool keepLineFeeds = false);
};

}  // namespace nl::morvane::kepto::util
