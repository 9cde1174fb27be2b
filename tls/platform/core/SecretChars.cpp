#include "tls/platform/core/SecretChars.hpp"

#include <openssl/crypto.h>

#include "tls/platform/text/Text.hpp"

namespace tls::platform::core {

SecretChars::SecretChars(SecretChars&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.wipe();
}

SecretChars& SecretChars::operator=(SecretChars&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.wipe();
  }
  return *this;
}

SecretChars::~SecretChars() {
  wipe();
}

void SecretChars::wipe() noexcept {
  // The whole buffer, not just the size: a moved-from short string keeps its old characters.
  bytes_.resize(bytes_.capacity());  // within the capacity: no allocation
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

std::vector<std::uint8_t> SecretChars::utf16BE() const {
  std::u16string units = text::utf8ToUtf16(bytes_);
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  }
  if (!units.empty()) OPENSSL_cleanse(units.data(), units.size() * sizeof(char16_t));
  return out;
}

}  // namespace tls::platform::core
