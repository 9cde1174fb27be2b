#pragma once

#include <string>
#include <string_view>

namespace nl::morvane::kepto::util {

// A file name made from outside text (a certificate alias, an address host) that stays one plain
// path component: "%", "/", controls and DEL are percent-encoded ("%2F"), a leading "." becomes
// "%2E" (no hidden file, never "." or ".."), and a name longer than a file system allows is cut
// and given a hash of the whole text, so different texts keep different names.
class SafeFileName final {
 public:
  SafeFileName() = delete;

  // Below the 255 bytes of a file name, so that the writer's temporary name beside it fits too.
  static constexpr std::size_t kMaxBytes = 200;

  static std::string of(std::string_view base, std::string_view extension);
};

}  // namespace nl::morvane::kepto::util
