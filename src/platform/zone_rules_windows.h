#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The local zone the platform makes of Windows' zone information: a
// standard zone and, when the information has a standard date, a summer
// zone, switched on the yearly dates of the information for the hundred
// years on either side of the current one. Names are abbreviations: those
// of the tz zone that stands for the Windows zone ("W. Europe Standard
// Time" gives CET and CEST), else the capitals of the Windows names.
class ZoneRules {
 public:
  // The English (registry key) name of the zone whose localised standard
  // and summer names are given, or "" when none matches.
  using EnglishName = std::function<std::string(const std::wstring& standard_name,
                                                const std::wstring& daylight_name)>;

  ZoneRules(const TIME_ZONE_INFORMATION& info, int current_year, const EnglishName& english);

  // The abbreviation of the zone in effect at `unix` (seconds since 1970
  // UTC) when it is `offset` seconds east of UTC; empty otherwise.
  std::string NameAt(int64_t unix, int offset) const;

 private:
  struct Zone {
    std::string name;
    int offset = 0;
  };
  struct Transition {
    int64_t when;
    size_t zone;
  };

  std::vector<Zone> zones_;  // the standard zone first
  std::vector<Transition> transitions_;
};

// The standard and summer abbreviations of a Windows zone by its English
// name; false when the name is not one of Windows' zones.
bool WindowsZoneAbbreviations(const std::string& name, std::string* standard,
                              std::string* daylight);

}  // namespace platform
