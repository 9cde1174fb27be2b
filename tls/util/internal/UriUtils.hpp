#pragma once

#include <optional>
#include <string>

namespace nl::morvane::ssl::util::internal {

// Host and port of an address text parsed as a URI by the generic syntax of RFC 2396 with the
// IPv6 literals of RFC 2732. A text that is not a valid URI raises the invalid-argument error, whose
// cause is the URISyntaxException and whose message is that exception's text form.
class UriUtils final {
 public:
  UriUtils() = delete;

  // Absent when the URI has no server-based authority (a bare host name, "my_host", an opaque URI).
  // An IPv6 literal keeps its brackets.
  static std::optional<std::string> extractHost(const std::string& value);
  // -1 when the URI names no port; there is no default by scheme.
  static int extractPort(const std::string& value);
};

}  // namespace nl::morvane::ssl::util::internal
