#include <windows.h>

#include "platform/local_zone.h"

namespace platform {

// Windows names its zones in words ("W. Europe Standard Time"), not with
// abbreviations; only a zone that is UTC all year is named, as "UTC".
std::string LocalZoneName(int64_t unix, int offset) {
  (void)unix;
  TIME_ZONE_INFORMATION zone;
  DWORD kind = GetTimeZoneInformation(&zone);
  if (kind == TIME_ZONE_ID_INVALID) return "";
  bool always_utc = zone.Bias == 0 && (kind == TIME_ZONE_ID_UNKNOWN || zone.DaylightBias == 0);
  return always_utc && offset == 0 ? "UTC" : "";
}

}  // namespace platform
