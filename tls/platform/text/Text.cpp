/*
 * Converts text between UTF-8, UTF-16, UTF-32, Latin-1 and modified UTF-8, and does case mapping
 * and NFKD. The UTF conversions share decodeOne() for reading and appendUtf8() for writing, and
 * replace bad input with U+FFFD instead of failing. Modified UTF-8 input is stricter and throws.
 * Case mapping and NFKD go through ICU unless the text is pure ASCII.
 */
#include "tls/platform/text/Text.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "tls/platform/core/Exceptions.hpp"

namespace tls::platform::text {

namespace {

icu::UnicodeString fromUtf8(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Decodes one code point; returns U+FFFD for an invalid sequence and advances at least one byte.
char32_t decodeOne(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text consumes one byte, and the rest is looked at again:
  // E2 82 at the end gives two U+FFFD.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point that needs each length, indexed by length. It rejects overlong forms: C0
  // 80 decodes to 0, which is below 0x80. The first two entries just fill the index.
  static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

// Does not check its argument, so callers must replace surrogates and values above U+10FFFF
// beforehand.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

namespace {

// ASCII text maps letter by letter in the US locale and has no decomposition, so it needs no
// round trip through ICU's UTF-16 strings (names and aliases are nearly always ASCII).
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string toUpperUS(std::string_view utf8) {
  if (isAscii(utf8)) {
    std::string out(utf8);
    for (auto& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  return toUtf8(fromUtf8(utf8).toUpper(icu::Locale::getUS()));
}

std::string toLowerUS(std::string_view utf8) {
  if (isAscii(utf8)) {
    std::string out(utf8);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return toUtf8(fromUtf8(utf8).toLower(icu::Locale::getUS()));
}

std::string nfkd(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and must not be deleted.
  const icu::Normalizer2* n = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) throw RuntimeException("NFKD normaliser unavailable");
  icu::UnicodeString out = n->normalize(fromUtf8(utf8), status);
  if (U_FAILURE(status)) throw RuntimeException("NFKD normalisation failed");
  return toUtf8(out);
}

std::u32string utf8ToUtf32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  // The loop has no step of its own because decodeOne() moves i forward by at least one.
  for (std::size_t i = 0; i < utf8.size();) out += decodeOne(utf8, i);
  return out;
}

std::string utf32ToUtf8(std::u32string_view utf32) {
  std::string out;
  out.reserve(utf32.size());
  for (char32_t cp : utf32) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    appendUtf8(out, cp);
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeOne(utf8, i);
    if (cp >= 0x10000) {
      // Splits the value into a surrogate pair. For U+1F600 the remainder is 0xF600, whose upper
      // bits 0x3D give D83D and lower bits 0x200 give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    // Joins a high surrogate with the low one that follows and skips the second unit. A surrogate
    // without its partner becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    appendUtf8(out, u);
  }
  return out;
}

std::string latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  // Latin-1 bytes equal their code points, so E9 becomes C3 A9. The cast stops a signed char from
  // turning into a huge value.
  for (char c : latin1) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

bool isPlatformWhitespace(char32_t c) noexcept {
  // Tab to carriage return, and the four separator controls 1C to 1F.
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
  switch (c) {
    case 0x0020:  // Zs
    case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006:
    case 0x2008: case 0x2009: case 0x200A:
    case 0x205F:
    case 0x3000:
    case 0x2028:  // Zl
    case 0x2029:  // Zp
      return true;
    default:
      return false;  // U+00A0, U+2007 and U+202F are Zs but no-break spaces
  }
}

// Encodes UTF-16 units one by one, so a character beyond U+FFFF takes six bytes: U+1F600 becomes
// ED A0 BD ED B8 80.
std::vector<std::uint8_t> toModifiedUtf8(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  for (char16_t u : utf8ToUtf16(utf8)) {
    if (u >= 0x0001 && u <= 0x007F) {
      out.push_back(static_cast<std::uint8_t>(u));
    } else if (u <= 0x07FF) {
      // Zero also lands here, as the first branch starts at 1. It becomes C0 80, so the output
      // holds no zero byte.
      out.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
      out.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// Rebuilds the UTF-16 units first and lets utf16ToUtf8() join the surrogate pairs. Cut-off
// sequences and wrong continuation bytes throw an IOException that names the position of the lead
// byte.
std::string fromModifiedUtf8(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i < size;) {
    std::uint8_t b = data[i];
    if (b < 0x80) {
      units += static_cast<char16_t>(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      if (i + 1 >= size || (data[i + 1] & 0xC0) != 0x80) throw IOException("malformed input around byte " + std::to_string(i));
      units += static_cast<char16_t>(((b & 0x1F) << 6) | (data[i + 1] & 0x3F));
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      if (i + 2 >= size || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80)
        throw IOException("malformed input around byte " + std::to_string(i));
      units += static_cast<char16_t>(((b & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F));
      i += 3;
    } else {
      // Reached by a stray continuation byte and by lead bytes from F0 up, since this encoding has
      // no four-byte form.
      throw IOException("malformed input around byte " + std::to_string(i));
    }
  }
  return utf16ToUtf8(units);
}

}  // namespace tls::platform::text
