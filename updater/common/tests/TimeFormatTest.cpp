/*
 * Checks the time conversions and date texts with fixed epochs and offsets, so the results do not
 * depend on the machine's clock or zone; the Clock test is the one that changes TZ. Utc builds
 * most inputs through EpochFromCivil, so a mistake there would show in many tests at once. The
 * comparison with the literal 951786123 ties that function to a value it did not compute itself.
 */
#include <gtest/gtest.h>

#include "updater/common/Clock.hpp"
#include "updater/common/TimeFormat.hpp"

using namespace updater;

namespace {

// Arguments follow the field order of CivilTime, and time parts left out mean midnight.
int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EpochFromCivil(CivilTime{y, mo, d, h, mi, s});
}

struct StampCase {
  int64_t epoch;
  int64_t offset;
  const char* stamp;
};

TEST(TimeFormat, LogStampUsesOffsetAndDropsMidnight) {
  // The offset is added before the fields are taken: 02:30 on 1 January with -18000 (five hours
  // back) is 21:30 on 31 December.
  const StampCase cases[] = {
      {Utc(2026, 3, 8, 7, 5, 9), 0, "8-3-26 07:05:09"},
      {Utc(2026, 3, 8, 5, 5, 9), 7200, "8-3-26 07:05:09"},
      {Utc(2026, 3, 8, 0, 0, 0), 0, "8-3-26"},      // exactly midnight: date only
      {Utc(2026, 3, 7, 22, 0, 0), 7200, "8-3-26"},  // local midnight
      {Utc(2026, 3, 8, 0, 0, 1), 0, "8-3-26 00:00:01"},
      {Utc(2025, 12, 31, 23, 0, 0), 3600, "1-1-26"},  // year change by the offset
      {Utc(2026, 1, 1, 2, 30, 0), -18000, "31-12-25 21:30:00"},
      {Utc(2005, 11, 19, 13, 4, 5), 0, "19-11-05 13:04:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogStamp(c.epoch, c.offset), c.stamp) << c.stamp;
}

TEST(TimeFormat, DateForms) {
  EXPECT_EQ(IniDate(Utc(2025, 12, 19, 15, 0, 0), 0), "19-12-25");
  // 23:30 plus one hour is 00:30 of the next day, hence the 6th.
  EXPECT_EQ(IniDate(Utc(2026, 3, 5, 23, 30, 0), 3600), "6-3-26");
  EXPECT_EQ(DottedDate(Utc(2026, 3, 5, 10), 0), "05.03.2026");
  EXPECT_EQ(RotatedLogName(Utc(2025, 11, 30, 23, 30), 0), "Novalift-2025-11.log");
  // The same moment as above, but the hour of offset carries it past midnight into December, and
  // so into another file name.
  EXPECT_EQ(RotatedLogName(Utc(2025, 11, 30, 23, 30), 3600), "Novalift-2025-12.log");
}

TEST(TimeFormat, TimeRuleConversions) {
  // A server time is shown as its UTC calendar and stored as t - offset.
  const int64_t t = Utc(2025, 6, 1, 12, 0, 0);
  // ServerTimeToFileTime subtracts the offset and LogStamp adds it back, so the stamp has to be
  // the same for each offset.
  for (int64_t offset : {0, 7200, -18000}) {
    const int64_t fileTime = ServerTimeToFileTime(t, offset);
    EXPECT_EQ(fileTime, t - offset);
    EXPECT_EQ(LogStamp(fileTime, offset), "1-6-25 12:00:00");
    EXPECT_EQ(LocalFieldsToFileTime(CivilTime{2025, 6, 1, 12, 0, 0}, offset), fileTime);
  }
  EXPECT_EQ(CivilFromEpoch(0), (CivilTime{1970, 1, 1, 0, 0, 0}));
  // One second before the epoch needs rounding down; truncation would give day 0 with negative
  // seconds.
  EXPECT_EQ(CivilFromEpoch(-1), (CivilTime{1969, 12, 31, 23, 59, 59}));
  // The leap day of a year divisible by 400: 11016 days * 86400 + 3723 seconds.
  EXPECT_EQ(Utc(2000, 2, 29, 1, 2, 3), 951786123);
  EXPECT_EQ(EpochFromCivil(CivilTime{2025, 13, 1}), Utc(2026, 1, 1));  // carried like timegm
}

TEST(TimeFormat, ParseIniDate) {
  // A current year of 2026 makes the window for two-digit years 1976 to 2075, the edges that
  // "1-1-76" and "1-1-75" try.
  const int64_t now = Utc(2026, 6, 15, 12);
  struct Case {
    const char* text;
    bool valid;
    CivilTime day;
  } cases[] = {
      {"5-3-26", true, {2026, 3, 5}},
      {"19-12-25", true, {2025, 12, 19}},
      {"05-03-26", true, {2026, 3, 5}},
      {"19-12-2025", false, {}},       // not the form written
      {"1-1-75", true, {2075, 1, 1}},  // up to 49 years ahead
      {"1-1-76", true, {1976, 1, 1}},  // 50 years back
      {"29-2-24", true, {2024, 2, 29}},
      {"29-2-25", false, {}},
      {"31-4-26", false, {}},
      {"0-1-26", false, {}},
      {"1-13-26", false, {}},
      {"1-1-6", false, {}},
      {"1-1-206", false, {}},
      {"1.1.26", false, {}},
      {"1-1-26 ", false, {}},
      {"", false, {}},
      {"-1-26", false, {}},
      {"1-1-26-1", false, {}},
  };
  for (int64_t offset : {0, 7200}) {
    for (const auto& c : cases) {
      auto got = ParseIniDate(c.text, now, offset);
      // Must stop the test on a mismatch, because `*got` is read below when a date is expected.
      ASSERT_EQ(got.has_value(), c.valid) << c.text;
      if (c.valid) {
        EXPECT_EQ(*got, LocalFieldsToFileTime(c.day, offset)) << c.text;  // local midnight
        EXPECT_EQ(IniDate(*got, offset), IniDate(LocalFieldsToFileTime(c.day, offset), offset));
      }
    }
  }
  // The date written today reads back as today's midnight.
  EXPECT_EQ(*ParseIniDate(IniDate(now, 0), now, 0), Utc(2026, 6, 15));
}

TEST(TimeFormat, RecognisesLogStamps) {
  size_t len = 0;
  EXPECT_TRUE(StartsWithLogStamp("8-3-26 07:05:09: x", &len));
  // Six characters of date, one blank and eight of time; the ": " is not counted.
  EXPECT_EQ(len, 15u);
  EXPECT_TRUE(StartsWithLogStamp("8-3-26: (Helvar) x", &len));
  EXPECT_EQ(len, 6u);
  // Two-digit day and month, with no text after the ": ", still make a stamp.
  EXPECT_TRUE(StartsWithLogStamp("18-12-26 23:59:59: ", &len));
  for (const char* no : {"8-3-26 07:05: x", "Stacktrace:", "  $00000000004011A0", "8-3-26 07:05:09 x",
                         "Vermutlich ist ein Fehler", "8-3-2026: x", "", "\r"})
    EXPECT_FALSE(StartsWithLogStamp(no)) << no;
}

TEST(TimeFormat, DosDateTimeRoundTrip) {
  const CivilTime c{2025, 3, 8, 7, 5, 10};
  const uint32_t dos = DosFromCivil(c);
  // The year is stored as 2025 - 1980 = 45, above four bits of month and five of day.
  EXPECT_EQ(dos >> 16, (45u << 9) | (3u << 5) | 8u);
  // The last field is 5 because 10 seconds are stored halved.
  EXPECT_EQ(dos & 0xFFFF, (7u << 11) | (5u << 5) | 5u);
  EXPECT_EQ(CivilFromDos(dos), c);
  // Seconds are stored in two-second steps.
  EXPECT_EQ(CivilFromDos(DosFromCivil({2025, 3, 8, 7, 5, 11})).second, 10);
  // Outside the DOS range: its first or last moment (a file time of 1970 packs as 1980-01-01).
  EXPECT_EQ(CivilFromDos(DosFromCivil({1970, 1, 1, 1, 0, 0})), (CivilTime{1980, 1, 1, 0, 0, 0}));
  // The whole moment is replaced, not just the year: June and noon are gone as well.
  EXPECT_EQ(CivilFromDos(DosFromCivil({1979, 6, 15, 12, 0, 0})), (CivilTime{1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(CivilFromDos(DosFromCivil({2150, 6, 15, 12, 0, 0})), (CivilTime{2107, 12, 31, 23, 59, 58}));
}

TEST(Clock, OffsetIsTakenAtStart) {
  // POSIX TZ strings count hours west of UTC as positive, so "XYZ-2" lies two hours east, +7200.
  setenv("TZ", "XYZ-2", 1);
  Clock clock;
  EXPECT_EQ(clock.OffsetAtStart(), 7200);
  setenv("TZ", "ABC+5", 1);
  EXPECT_EQ(clock.OffsetAtStart(), 7200);  // unchanged for the rest of the run
  // A new Clock runs tzset() and so picks up the changed TZ, five hours west.
  EXPECT_EQ(Clock().OffsetAtStart(), -18000);
  // TZ belongs to the whole process; without this, tests run later would inherit "ABC+5".
  unsetenv("TZ");
  tzset();
  FixedClock fixed(1000, 3600);
  fixed.Advance(5);
  EXPECT_EQ(fixed.Now(), 1005);
  EXPECT_EQ(fixed.OffsetAtStart(), 3600);
}

}  // namespace
