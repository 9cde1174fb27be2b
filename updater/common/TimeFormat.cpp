/*
 * Converts between epoch seconds, calendar fields, DOS date-times and the date texts of logs and
 * ini files. Calendar arithmetic goes through days since 1970-01-01: DaysFromCivil and
 * CivilFromDays undo each other, and CivilFromEpoch and EpochFromCivil add the time of day. The
 * text writers shift the epoch by the offset in LocalCalendar and print the resulting fields;
 * ParseIniDate goes the opposite way and subtracts the offset. Nothing here reads the clock or the
 * time zone, so callers pass both in.
 */
#include "updater/common/TimeFormat.hpp"

#include <cstdio>

namespace updater {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: 2000-02-29 becomes day 365
  // (counted from 0) of year 1999.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Moves day 0 to 0000-03-01, the start of a 400-year era of 146097 days; DaysFromCivil subtracts
  // the same number.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era. On
  // the last day, 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it
  // would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(y + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

// Rounds down where C++ division truncates toward zero: second -1 falls on day -1 and leaves 86399
// seconds, not a negative time of day.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, as it indexes the table; ParseIniDate tests the month before calling.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "d-m-yy", the date part of log stamps and ini dates.
std::string DayMonthYear(const CivilTime& c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d-%d-%02d", c.day, c.month, ((c.year % 100) + 100) % 100);
  return buf;
}

}  // namespace

CivilTime CivilFromEpoch(int64_t epoch) {
  CivilTime c;
  const int64_t days = FloorDiv(epoch, 86400);
  int64_t secs = epoch - days * 86400;
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  return c;
}

int64_t EpochFromCivil(const CivilTime& c) {
  // Carry months first, then let the day count absorb the rest.
  int64_t y = c.year;
  // Month 13 gives m0 = 12, which carries one year and leaves January; month 0 gives -1, December
  // of the year before. The year is adjusted first because m0 is then overwritten.
  int64_t m0 = c.month - 1;
  y += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m0 + 1), 1) + (c.day - 1);
  return days * 86400 + static_cast<int64_t>(c.hour) * 3600 + static_cast<int64_t>(c.minute) * 60 + c.second;
}

CivilTime LocalCalendar(int64_t epoch, int64_t offset) {
  return CivilFromEpoch(epoch + offset);
}

int64_t ServerTimeToFileTime(int64_t serverTime, int64_t offset) {
  return serverTime - offset;
}

int64_t LocalFieldsToFileTime(const CivilTime& local, int64_t offset) {
  return EpochFromCivil(local) - offset;
}

std::string LogStamp(int64_t epoch, int64_t offset) {
  const CivilTime c = LocalCalendar(epoch, offset);
  if (c.hour == 0 && c.minute == 0 && c.second == 0) return DayMonthYear(c);
  char buf[40];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", c.hour, c.minute, c.second);
  return DayMonthYear(c) + buf;
}

std::string IniDate(int64_t epoch, int64_t offset) {
  return DayMonthYear(LocalCalendar(epoch, offset));
}

std::string DottedDate(int64_t epoch, int64_t offset) {
  const CivilTime c = LocalCalendar(epoch, offset);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", c.day, c.month, c.year);
  return buf;
}

std::string RotatedLogName(int64_t mtime, int64_t offset) {
  const CivilTime c = LocalCalendar(mtime, offset);
  return "Novalift-" + std::to_string(c.year) + "-" + std::to_string(c.month) + ".log";
}

std::optional<int64_t> ParseIniDate(std::string_view text, int64_t now, int64_t offset) {
  // d{1,2} "-" d{1,2} "-" d{2}: the form written; a four-digit year is no such date
  int parts[3] = {0, 0, 0};
  // Digits seen per part: the cap of two keeps the numbers small, and the count tells a missing
  // part from a zero.
  size_t lens[3] = {0, 0, 0};
  size_t part = 0;
  for (char ch : text) {
    if (ch == '-') {
      // A third dash would make `part` 3, past the end of both arrays.
      if (++part > 2) return std::nullopt;
      continue;
    }
    if (!IsDigit(ch) || lens[part] >= 2) return std::nullopt;
    parts[part] = parts[part] * 10 + (ch - '0');
    ++lens[part];
  }
  if (part != 2) return std::nullopt;
  if (lens[0] < 1 || lens[1] < 1 || lens[2] != 2) return std::nullopt;
  // With `now` in 2026, low is 1976: "76" gives 1976 + 0, and "75" gives 1976 + 99 = 2075.
  const int low = LocalCalendar(now, offset).year - 50;
  // The one year in [low, low + 99] whose last two digits are the ones given.
  const int year = low + (((parts[2] - low) % 100) + 100) % 100;
  const int month = parts[1], day = parts[0];
  // The year has to be known by now, since it decides whether 29 February exists.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  CivilTime c;
  c.year = year;
  c.month = month;
  c.day = day;
  return LocalFieldsToFileTime(c, offset);
}

bool StartsWithLogStamp(std::string_view text, size_t* stampLength) {
  // d{1,2}-d{1,2}-dd[ dd:dd:dd]": "
  size_t i = 0;
  // Both helpers move `i` past what they matched, and the && chains stop at the first mismatch. As
  // `digits` stops at `max`, a four-digit year leaves two digits over and the stamp is refused.
  auto digits = [&](size_t min, size_t max) {
    size_t n = 0;
    while (i < text.size() && n < max && IsDigit(text[i])) ++i, ++n;
    return n >= min;
  };
  auto lit = [&](char c) {
    if (i < text.size() && text[i] == c) return ++i, true;
    return false;
  };
  if (!(digits(1, 2) && lit('-') && digits(1, 2) && lit('-') && digits(2, 2))) return false;
  size_t dateEnd = i;
  if (text.substr(i, 2) == ": ") {
    if (stampLength) *stampLength = dateEnd;
    return true;
  }
  if (!(lit(' ') && digits(2, 2) && lit(':') && digits(2, 2) && lit(':') && digits(2, 2))) return false;
  if (text.substr(i, 2) != ": ") return false;
  // Written on success alone; after a false result the caller's value is unchanged.
  if (stampLength) *stampLength = i;
  return true;
}

CivilTime CivilFromDos(uint32_t dos) {
  const uint32_t date = dos >> 16, time = dos & 0xFFFF;
  CivilTime c;
  c.year = static_cast<int>((date >> 9) & 0x7F) + 1980;
  c.month = static_cast<int>((date >> 5) & 0x0F);
  c.day = static_cast<int>(date & 0x1F);
  c.hour = static_cast<int>((time >> 11) & 0x1F);
  c.minute = static_cast<int>((time >> 5) & 0x3F);
  // The five bits hold half the seconds. Fields are unpacked without a range check, so 31 comes
  // out as 62 and a month of 0 stays 0.
  c.second = static_cast<int>((time & 0x1F) * 2);
  return c;
}

uint32_t DosFromCivil(const CivilTime& in) {
  // Times outside what a DOS time can hold become its first or last moment.
  CivilTime c = in;
  // Clamping keeps year - 1980 within 0 to 127, the seven bits CivilFromDos reads back.
  if (c.year < 1980) c = CivilTime{1980, 1, 1, 0, 0, 0};
  if (c.year > 2107) c = CivilTime{2107, 12, 31, 23, 59, 58};
  const int year = c.year;
  const uint32_t date =
      (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(c.month) << 5) | static_cast<uint32_t>(c.day);
  const uint32_t time = (static_cast<uint32_t>(c.hour) << 11) | (static_cast<uint32_t>(c.minute) << 5) |
                        static_cast<uint32_t>(c.second / 2);
  return (date << 16) | time;
}

}  // namespace updater
