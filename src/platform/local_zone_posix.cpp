#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <string>

#include "platform/local_zone.h"
#include "platform/os.h"

namespace platform {
namespace {

// Where the platform looks for a zone named by a relative TZ, in order.
constexpr const char* kZoneSources[] = {"/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/",
                                        "/usr/lib/locale/TZ/"};

// Whether `path` holds zone data (a TZif file). Only a regular file is
// read, so a TZ naming a pipe or a device never waits for input.
bool IsZoneFile(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::string(magic, sizeof magic) == "TZif";
}

// Whether the platform finds the local zone the way it reads TZ: unset means
// /etc/localtime; empty, ":" and "UTC" mean UTC; a leading ':' is dropped; an
// absolute path is read as it is; any other text names a file of a zone
// directory. A POSIX rule such as "JST-9" is no file, and neither is a name
// the directories lack, so both leave the platform in UTC, where the C
// library would make up a zone of its own.
bool LocalZoneLoads() {
  std::string tz;
  if (!LookupEnv("TZ", &tz)) return IsZoneFile("/etc/localtime");
  if (!tz.empty() && tz[0] == ':') tz.erase(0, 1);
  if (tz.empty() || tz == "UTC") return false;
  if (tz[0] == '/') return IsZoneFile(tz);
  for (const char* source : kZoneSources) {
    if (IsZoneFile(source + tz)) return true;
  }
  return false;
}

}  // namespace

std::string LocalZoneName(int64_t unix, int offset) {
  if (!LocalZoneLoads()) return offset == 0 ? "UTC" : "";
  time_t when = static_cast<time_t>(unix);
  tzset();  // the zone may have changed since the last call
  struct tm local;
  if (!localtime_r(&when, &local) || local.tm_gmtoff != offset || !local.tm_zone) return "";
  return local.tm_zone;
}

}  // namespace platform
