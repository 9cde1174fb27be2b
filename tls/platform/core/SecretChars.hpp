#pragma once
// A password held as UTF-8 bytes; wiped on destruction, never printed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tls::platform::core {

class SecretChars {
 public:
  SecretChars() = default;
  explicit SecretChars(std::string_view utf8) : bytes_(utf8) {}
  SecretChars(const char* utf8) : bytes_(utf8 ? utf8 : "") {}  // NOLINT: literals in tests and callers
  SecretChars(SecretChars&& other) noexcept;
  SecretChars& operator=(SecretChars&& other) noexcept;
  SecretChars(const SecretChars&) = delete;
  SecretChars& operator=(const SecretChars&) = delete;
  ~SecretChars();

  SecretChars clone() const { return SecretChars(std::string_view(bytes_)); }
  std::string_view view() const noexcept { return bytes_; }
  const char* c_str() const noexcept { return bytes_.c_str(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  // UTF-16 code units, big-endian, two bytes each, no terminator (the JKS digest input).
  std::vector<std::uint8_t> utf16BE() const;
  bool operator==(const SecretChars& other) const noexcept { return bytes_ == other.bytes_; }

 private:
  void wipe() noexcept;
  std::string bytes_;
};

}  // namespace tls::platform::core
