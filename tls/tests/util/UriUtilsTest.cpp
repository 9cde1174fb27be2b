/*
 * Checks how host and port are read from a URI string, and how malformed input is reported. A
 * table covers strings that parse, including those that parse without yielding a host, and a
 * second table covers strings that must raise an error. Both extraction methods run on every row
 * of either table, so they have to agree on what is valid.
 */
#include "tls/util/internal/UriUtils.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "tls/platform/core/Exceptions.hpp"

using nl::morvane::ssl::util::internal::UriUtils;

namespace {

// A missing host is nullopt and a missing port is -1. Neither is an error: the URI was parsed but
// has no such part.
struct UriCase {
  std::string input;
  std::optional<std::string> host;
  int port;
};

// Readable, stable names for the discovered tests.
void PrintTo(const UriCase& c, std::ostream* os) {
  // Without this an empty input would print as nothing and could not be told from a missing value.
  if (c.input.empty()) *os << "(empty)";
  for (char ch : c.input) *os << ((ch > 0x20 && ch < 0x7F) ? ch : '?');
}

class UriUtilsValidTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriUtilsValidTest, HostAndPort) {
  const UriCase& c = GetParam();
  EXPECT_EQ(UriUtils::extractHost(c.input), c.host) << c.input;
  EXPECT_EQ(UriUtils::extractPort(c.input), c.port) << c.input;
}

// When an authority does not fit the host and port form, both parts are lost together. With port
// 99999999999, which exceeds the int maximum of 2147483647, the valid-looking host.test is not
// returned either. Brackets stay part of an IPv6 host, while user information is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, UriUtilsValidTest,
    ::testing::Values(
        UriCase{"https://example.com/path", "example.com", -1},               // no default port by scheme
        UriCase{"https://example.com:8443/path?q=1#top", "example.com", 8443},
        UriCase{"HTTPS://Shop.Example.TEST:443", "Shop.Example.TEST", 443},
        UriCase{"example.com", std::nullopt, -1},                              // bare host: a relative path
        UriCase{"example.com:443", std::nullopt, -1},                          // "example.com" is the scheme
        UriCase{"https://my_host/", std::nullopt, -1},                         // not a host name: registry-based
        UriCase{"https://user:pw@host.test:1/", "host.test", 1},
        UriCase{"https://127.0.0.1:8443", "127.0.0.1", 8443},
        UriCase{"https://[::1]:8443/", "[::1]", 8443},
        UriCase{"https://[2001:db8::192.0.2.1]/", "[2001:db8::192.0.2.1]", -1},
        UriCase{"https://[fe80::1%eth0]/", "[fe80::1%eth0]", -1},
        UriCase{"http://1.2.3/", std::nullopt, -1},                            // top label must start with a letter
        UriCase{"https://host.test:/", "host.test", -1},                       // empty port
        UriCase{"https://host.test:99999999999/", std::nullopt, -1},           // port overflows: registry-based
        UriCase{"https://ex\xC3\xA4mple.test/", std::nullopt, -1},             // non-ASCII host: registry-based
        UriCase{"https:///path", std::nullopt, -1},                            // empty authority before a path
        UriCase{"mailto:someone@example.com", std::nullopt, -1},               // opaque
        UriCase{"", std::nullopt, -1}));

struct BadUri {
  std::string input;
  std::string message;  // the URISyntaxException's message
};

TEST(UriUtilsTest, InvalidUrisGiveInvalidArgumentWithTheParseErrorAsCause) {
  // Indexes count from zero. In the path row the authority ends at 18, the slash is 19, "a" is 20
  // and the space is 21. An illegal character in the authority is reported at the authority's
  // start instead, hence 8 although the space in "exa mple.com" stands at 11.
  const std::vector<BadUri> cases = {
      {"https://exa mple.com/", "Illegal character in authority at index 8: https://exa mple.com/"},
      {"https://example.com/a b", "Illegal character in path at index 21: https://example.com/a b"},
      {"https://example.com/?a b", "Illegal character in query at index 22: https://example.com/?a b"},
      {":foo", "Expected scheme name at index 0: :foo"},
      {"ht tp://x", "Illegal character in scheme name at index 2: ht tp://x"},
      {"https:", "Expected scheme-specific part at index 6: https:"},
      {"https://", "Expected authority at index 8: https://"},
      {"https://[::1/", "Expected closing bracket for IPv6 address at index 12: https://[::1/"},
      {"https://[1:2:3]/", "IPv6 address too short at index 9: https://[1:2:3]/"},
      {"https://%zz/", "Malformed escape pair at index 8: https://%zz/"},
      {"https://host\r\nX-Injected: 1/", "Illegal character in authority at index 8: https://host\r\nX-Injected: 1/"},
  };
  for (const auto& c : cases) {
    // Pass 0 asks for the host and pass 1 for the port; both must fail with the same message and
    // cause.
    for (int which = 0; which < 2; ++which) {
      try {
        if (which == 0) {
          UriUtils::extractHost(c.input);
        } else {
          UriUtils::extractPort(c.input);
        }
        ADD_FAILURE() << "accepted: " << c.input;
      } catch (const tls::platform::IllegalArgumentException& e) {
        // The outer message is the cause's type name followed by the cause's own message, so the
        // parse error can be read without unpacking the cause.
        EXPECT_EQ(std::string(e.what()), "tls::platform::URISyntaxException: " + c.message);
        try {
          std::rethrow_exception(e.getCause());
        } catch (const tls::platform::URISyntaxException& cause) {
          // The input is kept unchanged, line breaks included.
          EXPECT_EQ(cause.getInput(), c.input);
          EXPECT_EQ(std::string(cause.what()), c.message);
        }
      }
    }
  }
}

}  // namespace
