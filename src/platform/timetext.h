#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// A point in time as the service sends it: civil fields in the zone it was
// given in, plus that zone's offset and name.
struct Time {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
  std::string zone;        // "UTC", a local abbreviation, or "" when unnamed
  bool operator==(const Time&) const = default;
};

// RFC 3339 parsing with the platform's rules and error texts
// (`parsing time "bad" as "2006-01-02T15:04:05Z07:00": cannot parse "bad" as "2006"`).
Result<Time> ParseRFC3339(std::string_view text);
// RFC 3339 text with the fraction trimmed, UTC as Z (the JSON form).
std::string FormatRFC3339(const Time& t);
// The default text form: 2019-03-04 10:20:30.5 +0000 UTC.
std::string FormatDefault(const Time& t);

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d);
// The number of days of `month` (1 to 12) in `year`.
int DaysIn(int month, int year);

}  // namespace platform
