#include "tls/util/internal/StringUtils.hpp"

#include <algorithm>

#include "tls/platform/text/Text.hpp"

namespace nl::morvane::ssl::util::internal {

using tls::platform::text::isPlatformWhitespace;

bool StringUtils::isBlank(const char* text) {
  return text == nullptr || isBlank(std::string_view(text));
}

// Malformed UTF-8 decodes to U+FFFD, which is not whitespace.
bool StringUtils::isBlank(std::string_view text) {
  std::u32string decoded = tls::platform::text::utf8ToUtf32(text);
  return std::all_of(decoded.begin(), decoded.end(), [](char32_t c) { return isPlatformWhitespace(c); });
}

bool StringUtils::isBlank(const std::string& text) { return isBlank(std::string_view(text)); }

bool StringUtils::isBlank(const std::optional<std::string>& text) {
  return !text.has_value() || isBlank(std::string_view(*text));
}

// Tested unit by unit: a surrogate is never whitespace.
bool StringUtils::isBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return isPlatformWhitespace(c); });
}

}  // namespace nl::morvane::ssl::util::internal
