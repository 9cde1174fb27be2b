/*
 * Checks which text counts as blank, for UTF-8 strings, optional strings, null C strings and
 * UTF-16 views. One parameterized body asks three questions about the same table row, so the
 * plain, negated and optional forms have to agree. Absent text and UTF-16 input get tests of their
 * own, since a row can only hold a std::string.
 */
#include "tls/util/internal/StringUtils.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using nl::morvane::ssl::util::internal::StringUtils;

namespace {

struct BlankCase {
  const char* name;
  std::string text;  // UTF-8
  bool blank;
};

// Readable, stable names for the discovered tests.
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class StringUtilsBlankTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(StringUtilsBlankTest, ClassifiesText) {
  const BlankCase& c = GetParam();
  EXPECT_EQ(StringUtils::isBlank(c.text), c.blank) << c.name;
  EXPECT_EQ(StringUtils::isNotBlank(c.text), !c.blank) << c.name;
  EXPECT_EQ(StringUtils::isBlank(std::optional<std::string>(c.text)), c.blank) << c.name;
}

// Suite parameter names may hold only letters, digits and underscores, so the test name is built
// from the row index while the readable name goes into PrintTo and the failure text. The NUL row
// uses the count constructor because a "\0" literal would convert to an empty string, which is
// blank. In the overlong row, C0 A0 would decode leniently to (0 << 6) | 0x20, a space, and so
// must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringUtilsBlankTest,
    ::testing::Values(BlankCase{"empty", "", true},
                      BlankCase{"spaces tabs and line breaks", " \t\r\n \x0B\x0C", true},
                      BlankCase{"file/group/record/unit separators", "\x1C\x1D\x1E\x1F", true},
                      BlankCase{"ogham, en quad .. hair space, ideographic", "\u1680\u2000\u200A\u3000", true},
                      BlankCase{"line and paragraph separator", "\u2028\u2029", true},
                      BlankCase{"medium mathematical space", "\u205F", true},
                      BlankCase{"no-break space", "\u00A0", false},
                      BlankCase{"figure space", " \u2007 ", false},
                      BlankCase{"narrow no-break space", "\u202F", false},
                      BlankCase{"next line control is not whitespace", "\u0085", false},
                      BlankCase{"zero width space is a format char", "\u200B", false},
                      BlankCase{"letter between spaces", " a ", false},
                      BlankCase{"NUL", std::string(1, '\0'), false},
                      BlankCase{"invalid UTF-8", " \xFF ", false},
                      BlankCase{"truncated sequence", " \xE2\x80", false},
                      BlankCase{"overlong space", "\xC0\xA0", false},
                      BlankCase{"supplementary character", "\U0001F600", false}),
    [](const ::testing::TestParamInfo<BlankCase>& info) { return "case" + std::to_string(info.index); });

TEST(StringUtilsTest, AbsentTextIsBlank) {
  EXPECT_TRUE(StringUtils::isBlank(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(StringUtils::isBlank(std::optional<std::string>()));
  EXPECT_FALSE(StringUtils::isNotBlank(std::optional<std::string>()));
}

TEST(StringUtilsTest, Utf16CodeUnits) {
  EXPECT_TRUE(StringUtils::isBlank(std::u16string_view(u" \u3000\t")));
  EXPECT_FALSE(StringUtils::isBlank(std::u16string_view(u"\u00A0")));
  // D83D DE00 is the pair for U+1F600, the same character as in the last row of the table.
  EXPECT_FALSE(StringUtils::isBlank(std::u16string_view(u"\xD83D\xDE00")));  // surrogate pair
}

}  // namespace
