#include <ctime>

#include "platform/local_zone.h"

namespace platform {

std::string LocalZoneName(int64_t unix, int offset) {
  time_t when = static_cast<time_t>(unix);
  tzset();  // the zone may have changed since the last call
  struct tm local;
  if (!localtime_r(&when, &local) || local.tm_gmtoff != offset || !local.tm_zone) return "";
  return local.tm_zone;
}

}  // namespace platform
