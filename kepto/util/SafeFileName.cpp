#include "kepto/util/SafeFileName.hpp"

#include <span>

#include <fmt/format.h>

#include "tls/platform/core/Codec.hpp"

namespace nl::morvane::kepto::util {

namespace {

std::string percentEncode(std::string_view base) {
  std::string out;
  out.reserve(base.size());
  for (std::size_t i = 0; i < base.size(); ++i) {
    auto c = static_cast<unsigned char>(base[i]);
    if (c < 0x20 || c == 0x7F || c == '%' || c == '/' || (i == 0 && c == '.')) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
std::string_view cutAtCharacter(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string SafeFileName::of(std::string_view base, std::string_view extension) {
  std::string whole = percentEncode(base);
  std::string encoded = whole.empty() && !extension.empty() && extension.front() == '.'
                            ? "%2E" + std::string(extension.substr(1))
                            : whole + std::string(extension);
  if (encoded.size() <= kMaxBytes) return encoded;

  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
  std::string suffix = "-" + tls::platform::core::hexEncode(tls::platform::core::sha256(bytes)).substr(0, 16);
  std::size_t room = kMaxBytes - suffix.size() - extension.size();
  return std::string(cutAtCharacter(whole, room)) + suffix + std::string(extension);
}

}  // namespace nl::morvane::kepto::util
