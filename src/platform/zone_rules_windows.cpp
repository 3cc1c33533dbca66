#include "platform/zone_rules_windows.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/text_windows.h"
#include "platform/timetext.h"

namespace platform {
namespace {

struct Abbreviations {
  const char* name;
  const char* standard;
  const char* daylight;
};

constexpr Abbreviations kWindowsZones[] = {
#include "platform/windows_zones.inc"
};

// The capital letters of a Windows zone name: "W. Europe Standard Time"
// gives "WEST".
std::string Capitals(const std::wstring& name) {
  std::string capitals;
  for (wchar_t c : name) {
    if (c >= L'A' && c <= L'Z') capitals.push_back(static_cast<char>(c));
  }
  return capitals;
}

std::wstring NameOf(const WCHAR (&name)[32]) { return std::wstring(name, wcsnlen(name, 32)); }

// Seconds since 1970 UTC of the local wall time on which the yearly date
// `d` falls in `year` ("day in month" form: the d.wDay-th d.wDayOfWeek of
// the month, 5 meaning the last), counted as if local time were UTC.
int64_t WallSeconds(int year, const SYSTEMTIME& d) {
  // Month 0 stands for the December before, as a civil date normalises it.
  int month = d.wMonth, y = year;
  if (month == 0) {
    month = 12;
    --y;
  }
  int64_t first = DaysFromCivil(y, month, 1) * 86400 + d.wHour * 3600 + d.wMinute * 60 + d.wSecond;
  int64_t first_day = first >= 0 ? first / 86400 : (first - 86399) / 86400;
  int weekday = static_cast<int>(((first_day + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  int day = 1;
  int i = static_cast<int>(d.wDayOfWeek) - weekday;
  if (i < 0) i += 7;
  day += i;
  if (int week = static_cast<int>(d.wDay) - 1; week < 4) {
    day += week * 7;
  } else {
    // The last such weekday of the month.
    day += 4 * 7;
    if (day > DaysIn(month, y)) day -= 7;
  }
  return first + static_cast<int64_t>(day - 1) * 86400;
}

}  // namespace

bool WindowsZoneAbbreviations(const std::string& name, std::string* standard,
                              std::string* daylight) {
  const auto* end = std::end(kWindowsZones);
  const auto* found = std::lower_bound(
      std::begin(kWindowsZones), end, name,
      [](const Abbreviations& a, const std::string& n) { return std::string_view(a.name) < n; });
  if (found == end || found->name != name) return false;
  *standard = found->standard;
  *daylight = found->daylight;
  return true;
}

ZoneRules::ZoneRules(const TIME_ZONE_INFORMATION& info, int current_year,
                     const EnglishName& english) {
  const std::wstring standard_name = NameOf(info.StandardName);
  const std::wstring daylight_name = NameOf(info.DaylightName);
  std::string standard, daylight;
  if (!WindowsZoneAbbreviations(windows::Narrow(standard_name), &standard, &daylight)) {
    // A localised Windows names its zones in its own language.
    std::string key = english ? english(standard_name, daylight_name) : "";
    if (key.empty() || !WindowsZoneAbbreviations(key, &standard, &daylight)) {
      standard = Capitals(standard_name);
      daylight = Capitals(daylight_name);
    }
  }

  // Without a standard date the zone keeps one offset all year.
  if (info.StandardDate.wMonth == 0) {
    zones_.push_back({standard, -static_cast<int>(info.Bias) * 60});
    return;
  }
  zones_.push_back({standard, -static_cast<int>(info.Bias + info.StandardBias) * 60});
  zones_.push_back({daylight, -static_cast<int>(info.Bias + info.DaylightBias) * 60});

  // The earlier date of the year first: d0 switches to zone i0, d1 to i1.
  const SYSTEMTIME* d0 = &info.StandardDate;
  const SYSTEMTIME* d1 = &info.DaylightDate;
  size_t i0 = 0, i1 = 1;
  if (d0->wMonth > d1->wMonth) {
    std::swap(d0, d1);
    std::swap(i0, i1);
  }
  for (int year = current_year - 100; year < current_year + 100; ++year) {
    transitions_.push_back({WallSeconds(year, *d0) - zones_[i1].offset, i0});
    transitions_.push_back({WallSeconds(year, *d1) - zones_[i0].offset, i1});
  }
}

std::string ZoneRules::NameAt(int64_t unix, int offset) const {
  // Before the first switch the standard zone holds; after the last, the
  // zone it switched to.
  size_t zone = 0;
  auto after = std::upper_bound(transitions_.begin(), transitions_.end(), unix,
                                [](int64_t t, const Transition& tx) { return t < tx.when; });
  if (after != transitions_.begin()) zone = std::prev(after)->zone;
  return zones_[zone].offset == offset ? zones_[zone].name : "";
}

}  // namespace platform
