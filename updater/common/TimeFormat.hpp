#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// Calendar fields; month 1-12, day 1-31.
struct CivilTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

// The time rule of the updater, in one place (every function takes the offset taken at start):
//  - the local calendar of an epoch value e is the UTC calendar of e + offset;
//  - a server or tar time t (UTC seconds) becomes the file time t - offset;
//  - local calendar fields (zip DOS time, ini dates) become the file time timegm(fields) - offset.

// UTC calendar of epoch seconds (proleptic Gregorian, any 64-bit value in range of int years).
CivilTime CivilFromEpoch(int64_t epoch);
// Inverse of CivilFromEpoch; fields outside their range are carried (like timegm).
int64_t EpochFromCivil(const CivilTime& c);

CivilTime LocalCalendar(int64_t epoch, int64_t offset);
int64_t ServerTimeToFileTime(int64_t serverTime, int64_t offset);
int64_t LocalFieldsToFileTime(const CivilTime& local, int64_t offset);

// Log time stamp "d-m-yy hh:nn:ss" (day and month without leading zero); at exactly 00:00:00
// only "d-m-yy". Example: 8-3-26 07:05:09.
std::string LogStamp(int64_t epoch, int64_t offset);
// Ini date "d-m-yy" (19-12-25, 5-3-26).
std::string IniDate(int64_t epoch, int64_t offset);
// "dd.mm.yyyy".
std::string DottedDate(int64_t epoch, int64_t offset);
// Name of a rotated log for a log last modified at `mtime`: "Novalift-yyyy-m.log".
std::string RotatedLogName(int64_t mtime, int64_t offset);

// Reads an ini date "d-m-yy" (one or two digits for day and month, two for the year).
// A two-digit year lies in [current year - 50, current year + 49]. Returns the epoch of local
// midnight of that day, or nullopt when the text is not such a valid date.
std::optional<int64_t> ParseIniDate(std::string_view text, int64_t now, int64_t offset);

// True when `text` begins with a log time stamp followed by ": " (the form LogStamp writes).
// `stampLength` receives the length of the stamp (without ": ").
bool StartsWithLogStamp(std::string_view text, size_t* stampLength = nullptr);

// DOS date and time as stored in zip archives: date in the high 16 bits, time in the low 16.
CivilTime CivilFromDos(uint32_t dosDateTime);
uint32_t DosFromCivil(const CivilTime& c);

}  // namespace updater
