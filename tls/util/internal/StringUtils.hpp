#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nl::morvane::ssl::util::internal {

// Blank test over text that may be absent. UTF-8 input is decoded first; a byte sequence that is not
// valid UTF-8 is never whitespace, so such text is not blank.
class StringUtils final {
 public:
  StringUtils() = delete;

  static bool isBlank(const char* text);  // nullptr is absent
  static bool isBlank(std::string_view text);
  static bool isBlank(const std::string& text);
  static bool isBlank(const std::optional<std::string>& text);
  static bool isBlank(std::u16string_view text);

  static bool isNotBlank(const char* text) { return !isBlank(text); }
  static bool isNotBlank(std::string_view text) { return !isBlank(text); }
  static bool isNotBlank(const std::string& text) { return !isBlank(text); }
  static bool isNotBlank(const std::optional<std::string>& text) { return !isBlank(text); }
  static bool isNotBlank(std::u16string_view text) { return !isBlank(text); }
};

}  // namespace nl::morvane::ssl::util::internal
