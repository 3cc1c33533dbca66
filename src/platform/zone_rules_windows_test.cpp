/*
 * Describes Windows zones by hand and checks which abbreviation ZoneRules gives for chosen
 * instants and offsets. The helpers fill a TIME_ZONE_INFORMATION from yearly dates, names and
 * biases and turn UTC times into seconds since 1970. Each ZoneRules gets a lookup for English
 * names, either one that never matches or a lambda that knows a single zone. The current year is
 * fixed at 2024, so the yearly switches cover roughly 1924 to 2124 whenever the tests run.
 */
#include "platform/zone_rules_windows.h"

#include <gtest/gtest.h>

#include "platform/timetext.h"

namespace platform {
namespace {

// The year stays 0, which Windows reads as a date that recurs yearly. `week` is then the
// occurrence of the weekday in the month, with 5 for the last one, and weekdays count from 0 for
// Sunday.
SYSTEMTIME YearlyDate(WORD month, WORD day_of_week, WORD week, WORD hour) {
  SYSTEMTIME d = {};
  d.wMonth = month;
  d.wDayOfWeek = day_of_week;
  d.wDay = week;
  d.wHour = hour;
  return d;
}

// wcsncpy writes no terminator when the name has 31 or more characters, so the last element is set
// by hand.
void Copy(const wchar_t* name, WCHAR (&out)[32]) {
  wcsncpy(out, name, 31);
  out[31] = 0;
}

// Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative. The
// daylight bias comes on top: Berlin's -60 and -60 make -120, an offset of 7200 seconds.
TIME_ZONE_INFORMATION Zone(LONG bias, const wchar_t* standard_name, SYSTEMTIME standard_date,
                           const wchar_t* daylight_name, SYSTEMTIME daylight_date,
                           LONG daylight_bias) {
  TIME_ZONE_INFORMATION info = {};
  info.Bias = bias;
  Copy(standard_name, info.StandardName);
  info.StandardDate = standard_date;
  Copy(daylight_name, info.DaylightName);
  info.DaylightDate = daylight_date;
  info.DaylightBias = daylight_bias;
  return info;
}

// Berlin as Windows describes it: summer time from the last Sunday of March
// at 02:00 to the last Sunday of October at 03:00.
TIME_ZONE_INFORMATION Berlin(const wchar_t* standard_name = L"W. Europe Standard Time",
                             const wchar_t* daylight_name = L"W. Europe Daylight Time") {
  // Each hour is the wall clock just before its switch: 02:00 at one hour east and 03:00 at two
  // hours east are both 01:00 UTC.
  return Zone(-60, standard_name, YearlyDate(10, 0, 5, 3), daylight_name, YearlyDate(3, 0, 5, 2),
              -60);
}

// The fields are taken as UTC, so a case never depends on the zone under test.
int64_t Unix(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string NoEnglishName(const std::wstring&, const std::wstring&) { return ""; }

// An instant alone is not enough: the offset must agree with the zone in effect, or the name is
// empty. The pairs one second apart show that the instant of a switch already belongs to the new
// zone.
TEST(ZoneRulesTest, NamesTheZoneInEffectWithTheTzAbbreviations) {
  ZoneRules berlin(Berlin(), 2024, NoEnglishName);
  struct Case {
    int64_t unix;
    int offset;
    std::string want;
  } cases[] = {
      {Unix(2019, 3, 4, 9, 20, 30), 3600, "CET"},
      {Unix(2019, 7, 4, 8, 20, 30), 7200, "CEST"},
      {Unix(2019, 3, 4, 8, 20, 30), 7200, ""},  // no summer time in March
      {Unix(2019, 3, 4, 9, 20, 30), 0, ""},
      // The switches: 01:00 UTC on the last Sundays of March and October.
      {Unix(2019, 3, 31, 0, 59, 59), 3600, "CET"},
      {Unix(2019, 3, 31, 1, 0, 0), 7200, "CEST"},
      {Unix(2019, 10, 27, 0, 59, 59), 7200, "CEST"},
      {Unix(2019, 10, 27, 1, 0, 0), 3600, "CET"},
      // A hundred years either side of now: standard time before, the zone
      // of the last switch after.
      {Unix(1900, 7, 1, 0, 0, 0), 3600, "CET"},
      {Unix(2200, 7, 1, 0, 0, 0), 3600, "CET"},
      {Unix(2200, 7, 1, 0, 0, 0), 7200, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(berlin.NameAt(c.unix, c.offset), c.want) << c.unix << " " << c.offset;
  }
}

// Summer runs from October to April, so the zone in January is set by a switch of the previous
// calendar year.
TEST(ZoneRulesTest, SouthernSummerSpansTheNewYear) {
  ZoneRules sydney(Zone(-600, L"AUS Eastern Standard Time", YearlyDate(4, 0, 1, 3),
                        L"AUS Eastern Daylight Time", YearlyDate(10, 0, 1, 2), -60),
                   2024, NoEnglishName);
  EXPECT_EQ(sydney.NameAt(Unix(2020, 1, 15, 0, 0, 0), 11 * 3600), "AEDT");
  EXPECT_EQ(sydney.NameAt(Unix(2020, 7, 15, 0, 0, 0), 10 * 3600), "AEST");
  EXPECT_EQ(sydney.NameAt(Unix(2020, 7, 15, 0, 0, 0), 11 * 3600), "");
}

// A zero month in the standard date means the zone has no switches. The daylight bias of -60 is
// still given for Tokyo, and the ten-hour case shows that it has no effect.
TEST(ZoneRulesTest, AZoneWithoutStandardDateKeepsOneOffset) {
  SYSTEMTIME none = {};
  ZoneRules tokyo(Zone(-540, L"Tokyo Standard Time", none, L"Tokyo Daylight Time", none, -60), 2024,
                  NoEnglishName);
  EXPECT_EQ(tokyo.NameAt(Unix(2019, 7, 4, 0, 0, 0), 9 * 3600), "JST");
  EXPECT_EQ(tokyo.NameAt(Unix(2019, 7, 4, 0, 0, 0), 10 * 3600), "");

  // UTC all year; Windows calls it by a name the table does not hold.
  auto utc = Zone(0, L"Coordinated Universal Time", none, L"Coordinated Universal Time", none, 0);
  auto english = [](const std::wstring& standard, const std::wstring&) {
    return standard == L"Coordinated Universal Time" ? "UTC" : "";
  };
  EXPECT_EQ(ZoneRules(utc, 2024, english).NameAt(Unix(2019, 7, 4, 0, 0, 0), 0), "UTC");
}

TEST(ZoneRulesTest, LocalisedAndUnknownNames) {
  // A localised name is looked up by its English key.
  auto english = [](const std::wstring& standard, const std::wstring& daylight) {
    return standard == L"Mitteleuropäische Zeit" && daylight == L"Mitteleuropäische Sommerzeit"
               ? "W. Europe Standard Time"
               : "";
  };
  ZoneRules german(Berlin(L"Mitteleuropäische Zeit", L"Mitteleuropäische Sommerzeit"), 2024,
                   english);
  EXPECT_EQ(german.NameAt(Unix(2019, 7, 4, 0, 0, 0), 7200), "CEST");
  // A name found nowhere gives its capitals.
  ZoneRules made_up(Berlin(L"Made Up Standard Time", L"Made Up Daylight Time"), 2024, english);
  // The lookup returns an empty name here, so the capitals of "Made Up Standard Time" give MUST.
  EXPECT_EQ(made_up.NameAt(Unix(2019, 3, 4, 0, 0, 0), 3600), "MUST");
  EXPECT_EQ(made_up.NameAt(Unix(2019, 7, 4, 0, 0, 0), 7200), "MUDT");
}

// The lookups that should succeed use ASSERT_TRUE, so the test stops before comparing strings that
// a failed lookup need not have filled.
TEST(ZoneRulesTest, AbbreviationTable) {
  std::string standard, daylight;
  ASSERT_TRUE(WindowsZoneAbbreviations("GMT Standard Time", &standard, &daylight));
  EXPECT_EQ(standard + "/" + daylight, "GMT/BST");
  ASSERT_TRUE(WindowsZoneAbbreviations("UTC", &standard, &daylight));
  EXPECT_EQ(standard + "/" + daylight, "UTC/UTC");
  EXPECT_FALSE(WindowsZoneAbbreviations("Nowhere Standard Time", &standard, &daylight));
  EXPECT_FALSE(WindowsZoneAbbreviations("", &standard, &daylight));
}

}  // namespace
}  // namespace platform
