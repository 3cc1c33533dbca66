#include <windows.h>

#include <optional>
#include <string>

#include "platform/local_zone.h"
#include "platform/text_windows.h"
#include "platform/zone_rules_windows.h"

namespace platform {
namespace {

// A string value of a registry key; false when it has none.
bool StringValue(HKEY key, const wchar_t* name, std::wstring* out) {
  wchar_t buffer[256];
  DWORD size = sizeof buffer;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return false;
  }
  *out = buffer;
  return true;
}

// A localised name of a registry key ("@tzres.dll,-321"); false when it has
// none or it cannot be loaded.
bool MUIValue(HKEY key, const wchar_t* name, std::wstring* out) {
  wchar_t buffer[256];
  DWORD size = 0;
  if (RegLoadMUIStringW(key, name, buffer, sizeof buffer, &size, 0, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  *out = buffer;
  return true;
}

// Whether the zone key's names are the given ones: its localised names
// where they load, else its plain ones. A zone without summer names matches
// on its standard name alone.
bool ZoneKeyMatches(HKEY zones, const wchar_t* key_name, const std::wstring& standard_name,
                    const std::wstring& daylight_name) {
  HKEY key;
  if (RegOpenKeyExW(zones, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::wstring standard, daylight;
  bool named = MUIValue(key, L"MUI_Std", &standard) && MUIValue(key, L"MUI_Dlt", &daylight);
  if (!named) named = StringValue(key, L"Std", &standard) && StringValue(key, L"Dlt", &daylight);
  RegCloseKey(key);
  return named && standard == standard_name &&
         (daylight == daylight_name || daylight_name == standard_name);
}

// The registry key name (the English name) of the zone with these names.
std::string EnglishZoneName(const std::wstring& standard_name, const std::wstring& daylight_name) {
  HKEY zones;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones", 0,
                    KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &zones) != ERROR_SUCCESS) {
    return "";
  }
  std::string found;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(zones, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    if (ZoneKeyMatches(zones, name, standard_name, daylight_name)) {
      found = windows::Narrow(name);
      break;
    }
  }
  RegCloseKey(zones);
  return found;
}

}  // namespace

std::string LocalZoneName(int64_t unix, int offset) {
  // The local zone is read once, as the platform does.
  static const std::optional<ZoneRules> rules = []() -> std::optional<ZoneRules> {
    TIME_ZONE_INFORMATION info;
    if (GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return std::nullopt;
    SYSTEMTIME now;
    GetSystemTime(&now);
    return ZoneRules(info, now.wYear, EnglishZoneName);
  }();
  // Without zone information the local zone is UTC.
  if (!rules) return offset == 0 ? "UTC" : "";
  return rules->NameAt(unix, offset);
}

}  // namespace platform
