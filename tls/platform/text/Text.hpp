#pragma once
// Unicode helpers: US-locale case mapping, NFKD, UTF conversions and the platform's whitespace rule.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tls::platform::text {

// Full case mappings of the US English locale (so "ß" upper-cases to "SS").
std::string toUpperUS(std::string_view utf8);
std::string toLowerUS(std::string_view utf8);
// Unicode normalisation form KD.
std::string nfkd(std::string_view utf8);

// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);
std::u32string utf8ToUtf32(std::string_view utf8);
std::string utf32ToUtf8(std::u32string_view utf32);
// ISO 8859-1 bytes to UTF-8.
std::string latin1ToUtf8(std::string_view latin1);

// Zs, Zl and Zp except the no-break spaces U+00A0, U+2007 and U+202F, plus U+0009-U+000D and U+001C-U+001F.
bool isPlatformWhitespace(char32_t c) noexcept;

// "Modified UTF-8" of data streams (UTF-16 units encoded one by one, U+0000 as C0 80).
std::vector<std::uint8_t> toModifiedUtf8(std::string_view utf8);
// Throws tls::platform::IOException on malformed input.
std::string fromModifiedUtf8(const std::uint8_t* data, std::size_t size);

}  // namespace tls::platform::text
