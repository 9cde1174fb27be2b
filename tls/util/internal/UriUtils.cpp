/*
 * Parses a URI text by recursive descent and keeps only its host and port. Each public function
 * builds a Parser, runs parse() once and reads one result, so asking for both parses the text
 * twice. Methods pass positions as a start index and an exclusive end, and mostly return the index
 * after what they consumed, with a result not above start meaning that nothing matched.
 * URISyntaxException is also control flow: the authority code catches it to try a looser form, and
 * parsed() turns whatever escapes into IllegalArgumentException.
 */
#include "tls/util/internal/UriUtils.hpp"

#include <cstdint>
#include <string_view>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/text/Text.hpp"

namespace nl::morvane::ssl::util::internal {

namespace {

using tls::platform::URISyntaxException;

// Character classes as bit masks over ASCII: low covers 0-63, high 64-127. Bit 0 of the low mask
// (NUL never matches) stands for "escaped": a %XX pair, or a visible non-ASCII character.
struct Mask {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  constexpr Mask operator|(Mask o) const { return {low | o.low, high | o.high}; }
};

// '/' (47) sets low bit 47 and 'A' (65) sets high bit 1; bytes from 128 up are dropped.
constexpr Mask chars(std::string_view s) {
  Mask m;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 64) m.low |= std::uint64_t{1} << c;
    else if (c < 128) m.high |= std::uint64_t{1} << (c - 64);
  }
  return m;
}

constexpr Mask range(char first, char last) {
  Mask m;
  for (int c = first; c <= last; ++c) {
    if (c < 64) m.low |= std::uint64_t{1} << c;
    else m.high |= std::uint64_t{1} << (c - 64);
  }
  return m;
}

constexpr Mask kDigit = range('0', '9');
constexpr Mask kUpAlpha = range('A', 'Z');
constexpr Mask kLowAlpha = range('a', 'z');
constexpr Mask kAlpha = kUpAlpha | kLowAlpha;
constexpr Mask kAlphanum = kDigit | kAlpha;
constexpr Mask kHex = kDigit | range('A', 'F') | range('a', 'f');
constexpr Mask kMark = chars("-_.!~*'()");
constexpr Mask kUnreserved = kAlphanum | kMark;
constexpr Mask kReserved = chars(";/?:@&=+$,[]");
// No character matches through this bit, because match() rejects NUL; scan() reads it as
// permission to try scanEscape().
constexpr Mask kEscaped = {1, 0};
constexpr Mask kUric = kReserved | kUnreserved | kEscaped;
constexpr Mask kPchar = kUnreserved | kEscaped | chars(":@&=+$,");
constexpr Mask kPath = kPchar | chars(";/");
constexpr Mask kDash = chars("-");
constexpr Mask kDot = chars(".");
constexpr Mask kUserinfo = kUnreserved | kEscaped | chars(";:&=+$,");
constexpr Mask kRegName = kUnreserved | kEscaped | chars("$,;:@&=+");
constexpr Mask kServer = kUserinfo | kAlphanum | kDash | chars(".:@[]");
// A bare percent sign is admitted for scope ids: in [fe80::1%eth0] the "et" after it is no hex
// pair, so the escape rule would throw.
constexpr Mask kServerPercent = kServer | chars("%");
constexpr Mask kScheme = kAlpha | kDigit | chars("+-.");
constexpr Mask kScopeId = kAlphanum | chars("_.");

bool match(char16_t c, Mask m) {
  if (c == 0) return false;
  if (c < 64) return ((std::uint64_t{1} << c) & m.low) != 0;
  if (c < 128) return ((std::uint64_t{1} << (c - 64)) & m.high) != 0;
  return false;
}

bool isSpaceChar(char16_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isIsoControl(char16_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Serves one parse() call, which fills host_ and port_. Positions in errors count UTF-16 units,
// not bytes of the caller's UTF-8.
class Parser {
 public:
  explicit Parser(const std::string& input) : original_(input), input_(tls::platform::text::utf8ToUtf16(input)) {}

  void parse() {
    int n = length();
    // A colon ends a scheme only when no '/', '?' or '#' comes before it, so "a/b:c" is a relative
    // path. With no stop character at all p is n, and at() rejects it.
    int p = scan(0, n, u"/?#", u":");
    if (p >= 0 && at(p, n, u':')) {
      if (p == 0) failExpecting("scheme name", 0);
      checkChar(0, kAlpha, "scheme name");
      checkChars(1, p, kScheme, "scheme name");
      ++p;
      if (at(p, n, u'/')) {
        p = parseHierarchical(p, n);
      } else {
        // Without a slash after the colon the rest is opaque and no host is looked for:
        // "localhost:8080" reads as scheme "localhost" with part "8080", leaving the host absent
        // and the port -1.
        int q = scan(p, n, u"#");
        if (q <= p) failExpecting("scheme-specific part", p);
        checkChars(p, q, kUric, "opaque part");
        p = q;
      }
    } else {
      p = parseHierarchical(0, n);
    }
    if (at(p, n, u'#')) {
      checkChars(p + 1, n, kUric, "fragment");
      p = n;
    }
    if (p < n) fail("end of URI", p);
  }

  std::optional<std::string> host() const {
    if (!host_) return std::nullopt;
    return tls::platform::text::utf16ToUtf8(*host_);
  }
  int port() const { return port_; }

 private:
  int length() const { return static_cast<int>(input_.size()); }
  char16_t charAt(int p) const { return input_[static_cast<std::size_t>(p)]; }
  bool at(int start, int end, char16_t c) const { return start < end && charAt(start) == c; }
  bool at(int start, int end, std::u16string_view s) const {
    int p = start;
    int sn = static_cast<int>(s.size());
    if (sn > end - p) return false;
    for (int i = 0; i < sn; ++i) {
      if (charAt(p + i) != s[static_cast<std::size_t>(i)]) return false;
    }
    return true;
  }

  // Index of the first character in stop, or end; -1 when a character of err comes first.
  int scan(int start, int end, std::u16string_view err, std::u16string_view stop) const {
    for (int p = start; p < end; ++p) {
      char16_t c = charAt(p);
      if (err.find(c) != std::u16string_view::npos) return -1;
      if (stop.find(c) != std::u16string_view::npos) return p;
    }
    return end;
  }
  int scan(int start, int end, std::u16string_view stop) const { return scan(start, end, u"", stop); }
  int scan(int start, int end, char16_t c) const { return (start < end && charAt(start) == c) ? start + 1 : start; }
  // Returns the index of the first character outside the class, or end. With the escaped bit set,
  // "a%2Fb" goes from 0 to 1, jumps to 4 and ends at 5.
  int scan(int start, int end, Mask m) const {
    int p = start;
    while (p < end) {
      char16_t c = charAt(p);
      if (match(c, m)) {
        ++p;
        continue;
      }
      if (m.low & kEscaped.low) {
        int q = scanEscape(p, end, c);
        if (q > p) {
          p = q;
          continue;
        }
      }
      break;
    }
    return p;
  }
  // Returns start when c is no escape, which ends the caller's scan. A percent sign without two
  // hex digits before n throws instead, so "%4" at the end is an error, not a shorter match.
  int scanEscape(int start, int n, char16_t c) const {
    if (c == u'%') {
      if (start + 3 <= n && match(charAt(start + 1), kHex) && match(charAt(start + 2), kHex)) return start + 3;
      fail("Malformed escape pair", start);
    } else if (c > 128 && !isSpaceChar(c) && !isIsoControl(c)) {
      return start + 1;  // visible non-ASCII characters may stand unescaped
    }
    return start;
  }

  void checkChars(int start, int end, Mask m, const std::string& what) const {
    int p = scan(start, end, m);
    if (p < end) fail("Illegal character in " + what, p);
  }
  void checkChar(int p, Mask m, const std::string& what) const { checkChars(p, p + 1, m, what); }

  [[noreturn]] void fail(const std::string& reason, int p = -1) const {
    throw URISyntaxException(original_, reason, p);
  }
  [[noreturn]] void failExpecting(const std::string& expected, int p) const { fail("Expected " + expected, p); }

  int parseHierarchical(int start, int n) {
    int p = start;
    if (at(p, n, u'/') && at(p + 1, n, u'/')) {
      p += 2;
      int q = scan(p, n, u"/?#");
      if (q > p) {
        p = parseAuthority(p, q);
      } else if (q >= n) {
        failExpecting("authority", p);
      }  // an empty authority before a path, query or fragment is allowed
    }
    int q = scan(p, n, u"?#");
    checkChars(p, q, kPath, "path");
    p = q;
    if (at(p, n, u'?')) {
      ++p;
      q = scan(p, n, u"#");
      checkChars(p, q, kUric, "query");
      p = q;
    }
    return p;
  }

  // Server-based when it parses as [userinfo@]host[:port], otherwise registry-based (no host).
  int parseAuthority(int start, int n) {
    int p = start;
    int q = p;
    std::optional<URISyntaxException> failure;
    bool serverChars = scan(p, n, u"]") > p ? scan(p, n, kServerPercent) == n : scan(p, n, kServer) == n;
    bool regChars = scan(p, n, kRegName) == n;
    if (regChars && !serverChars) return n;
    if (serverChars) {
      try {
        q = parseServer(p, n);
        if (q < n) failExpecting("end of authority", q);
      } catch (const URISyntaxException& e) {
        // parseServer() may have stored values before it failed: "h:80x" sets host "h" and port
        // 80, then stops at 'x'. Both must go, since the text still passes as a registry name.
        host_.reset();
        port_ = -1;
        failure.emplace(e);
        q = p;
      }
    }
    if (q < n) {
      if (regChars) return n;
      // The stored error names the exact spot in the host or port, so it is preferred to the
      // general one below.
      if (failure) throw *failure;
      fail("Illegal character in authority", q);
    }
    return n;
  }

  int parseServer(int start, int n) {
    int p = start;
    int q = scan(p, n, u"/?#", u"@");
    if (q >= p && at(q, n, u'@')) {
      checkChars(p, q, kUserinfo, "user info");
      p = q + 1;
    }
    if (at(p, n, u'[')) {
      ++p;
      q = scan(p, n, u"/?#", u"]");
      if (q > p && at(q, n, u']')) {
        int r = scan(p, q, u"%");
        if (r > p && r < q) {
          parseIPv6Reference(p, r);
          if (r + 1 == q) fail("scope id expected");
          checkChars(r + 1, q, kScopeId, "scope id");
        } else {
          parseIPv6Reference(p, q);
        }
        // p is one past '[' and q is at ']', so the slice takes in both brackets and any scope id:
        // for "[::1]" p is 1, q is 4 and the length is 5.
        host_ = input_.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(q - p + 2));
        p = q + 1;
      } else {
        failExpecting("closing bracket for IPv6 address", q);
      }
    } else {
      q = parseIPv4Address(p, n);
      if (q <= p) q = parseHostname(p, n);
      p = q;
    }
    if (at(p, n, u':')) {
      ++p;
      q = scan(p, n, kDigit);
      // A colon with no digits after it is accepted and leaves port_ at -1.
      if (q > p) {
        long long value = 0;
        for (int i = p; i < q; ++i) {
          value = value * 10 + (charAt(i) - u'0');
          // Tested after each digit, so value cannot overflow however long the run is. Leading
          // zeros are allowed: "0080" gives 80.
          if (value > 2147483647LL) fail("Malformed port number", p);
        }
        port_ = static_cast<int>(value);
        p = q;
      }
    }
    if (p < n) failExpecting("port number", p);
    return p;
  }

  int parseIPv4Address(int start, int n) {
    int p;
    try {
      p = scanIPv4Address(start, n, false);
    } catch (const URISyntaxException&) {
      return -1;
    }
    if (p > start && p < n && charAt(p) != u':') p = -1;
    if (p > start) host_ = input_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(p - start));
    return p;
  }

  // Four decimal bytes joined by dots that fill the digits-and-dots run exactly.
  int scanIPv4Address(int start, int n, bool strict) const {
    int p = start;
    int q = start;
    int m = scan(p, n, kDigit | kDot);
    if (m <= p || (strict && m != n)) return -1;
    for (int part = 0; part < 4; ++part) {
      if (part > 0) {
        if ((q = scan(p, m, u'.')) <= p) fail("Malformed IPv4 address", q);
        p = q;
      }
      if ((q = scanByte(p, m)) <= p) fail("Malformed IPv4 address", q);
      p = q;
    }
    if (q < m) fail("Malformed IPv4 address", q);
    return q;
  }

  int scanByte(int start, int n) const {
    int q = scan(start, n, kDigit);
    if (q <= start) return q;
    long long value = 0;
    for (int i = start; i < q; ++i) {
      value = value * 10 + (charAt(i) - u'0');
      if (value > 255) return start;
    }
    return q;
  }

  int takeIPv4Address(int start, int n, const std::string& expected) const {
    int p = scanIPv4Address(start, n, true);
    if (p <= start) failExpecting(expected, start);
    return p;
  }

  // Counts bytes rather than groups: a hex group adds 2 and an embedded IPv4 address 4, and the
  // total must be 16. With "::" it must stay below 16, so "1:2:3:4:5:6:7::8" is refused because
  // its "::" would stand for no group.
  int parseIPv6Reference(int start, int n) {
    int p = start;
    bool compressedZeros = false;
    ipv6ByteCount_ = 0;
    int q = scanHexSeq(p, n);
    if (q > p) {
      p = q;
      if (at(p, n, u"::")) {
        compressedZeros = true;
        p = scanHexPost(p + 2, n);
      } else if (at(p, n, u':')) {
        p = takeIPv4Address(p + 1, n, "IPv4 address");
        ipv6ByteCount_ += 4;
      }
    } else if (at(p, n, u"::")) {
      compressedZeros = true;
      p = scanHexPost(p + 2, n);
    }
    if (p < n) fail("Malformed IPv6 address", start);
    if (ipv6ByteCount_ > 16) fail("IPv6 address too long", start);
    if (!compressedZeros && ipv6ByteCount_ < 16) fail("IPv6 address too short", start);
    if (compressedZeros && ipv6ByteCount_ == 16) fail("Malformed IPv6 address", start);
    return p;
  }

  // Reads what follows "::". An empty rest is valid, as in "fe80::". A second "::" fails, because
  // after the single colon consumed here an IPv4 address must follow.
  int scanHexPost(int start, int n) {
    int p = start;
    if (p == n) return p;
    int q = scanHexSeq(p, n);
    if (q > p) {
      p = q;
      if (at(p, n, u':')) {
        ++p;
        p = takeIPv4Address(p, n, "hex digits or IPv4 address");
        ipv6ByteCount_ += 4;
      }
    } else {
      p = takeIPv4Address(p, n, "hex digits or IPv4 address");
      ipv6ByteCount_ += 4;
    }
    return p;
  }

  // Returns the end of a run of colon-separated groups, or -1 when no group starts here. It stops
  // before a "::" or the colon ahead of an IPv4 tail and leaves that to the caller.
  int scanHexSeq(int start, int n) {
    int p = start;
    int q = scan(p, n, kHex);
    if (q <= p) return -1;
    if (at(q, n, u'.')) return -1;  // an IPv4 address begins here
    if (q > p + 4) fail("IPv6 hexadecimal digit sequence too long", p);
    ipv6ByteCount_ += 2;
    p = q;
    while (p < n) {
      if (!at(p, n, u':')) break;
      if (at(p + 1, n, u':')) break;  // "::"
      ++p;
      q = scan(p, n, kHex);
      if (q <= p) failExpecting("digits for an IPv6 address", p);
      if (at(q, n, u'.')) {
        --p;
        break;
      }
      if (q > p + 4) fail("IPv6 hexadecimal digit sequence too long", p);
      ipv6ByteCount_ += 2;
      p = q;
    }
    return p;
  }

  // hostname = domainlabel ["."] | 1*(domainlabel ".") toplabel ["."]
  int parseHostname(int start, int n) {
    int p = start;
    int q;
    int l = -1;  // start of the last label
    do {
      q = scan(p, n, kAlphanum);
      if (q <= p) break;
      l = p;
      p = q;
      q = scan(p, n, kAlphanum | kDash);
      if (q > p) {
        if (charAt(q - 1) == u'-') fail("Illegal character in hostname", q - 1);
        p = q;
      }
      q = scan(p, n, u'.');
      if (q <= p) break;
      p = q;
    } while (p < n);

    if (p < n && !at(p, n, u':')) fail("Illegal character in hostname", p);
    if (l < 0) failExpecting("hostname", start);
    if (l > start && !match(charAt(l), kAlpha)) fail("Illegal character in hostname", l);
    host_ = input_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(p - start));
    return p;
  }

  std::string original_;
  std::u16string input_;
  std::optional<std::u16string> host_;
  int port_ = -1;
  int ipv6ByteCount_ = 0;
};

Parser parsed(const std::string& value) {
  Parser parser(value);
  try {
    parser.parse();
  } catch (const URISyntaxException& e) {
    // Converted out here because parseAuthority() and parseIPv4Address() rely on catching
    // URISyntaxException.
    throw tls::platform::IllegalArgumentException(e.textForm(), std::current_exception());
  }
  return parser;
}

}  // namespace

std::optional<std::string> UriUtils::extractHost(const std::string& value) { return parsed(value).host(); }

int UriUtils::extractPort(const std::string& value) { return parsed(value).port(); }

}  // namespace nl::morvane::ssl::util::internal
