#pragma once
// Small encodings backed by the crypto library.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tls::platform::core {

// A version-4 random UUID, 36 lower-case characters.
std::string randomUuid();
// Base64, standard alphabet, "=" padding, no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);
// Lower-case hexadecimal of the bytes.
std::string hexEncode(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> sha1(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> bytes);

}  // namespace tls::platform::core
