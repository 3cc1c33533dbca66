// Windows paths: both slashes separate, written as backslashes; a drive
// ("C:"), a share ("\\server\share") or a device prefix ("\\?\C:",
// "\\.\pipe", "\\?\UNC\server\share") starts the path and stays.
#include "common/file_helpers/windows_path.h"
#include "meridex/configuration/config_helpers/path_platform.h"

namespace config_helpers::path_platform {

char Separator() { return '\\'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t VolumeLength(std::string_view path) { return file_helpers::VolumeLength(path); }

std::string CleanVolume(std::string_view volume) {
  std::string out(volume);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string GuardRelative(std::string cleaned) {
  // "a\..\c:\b" must not become the drive path "c:\b".
  for (char c : cleaned) {
    if (IsSeparator(c)) break;
    if (c == ':') return ".\\" + cleaned;
  }
  // Nor "\a\..\??\c:\b" the device path "\??\c:\b".
  if (cleaned.size() >= 3 && IsSeparator(cleaned[0]) && cleaned[1] == '?' && cleaned[2] == '?') {
    return "\\." + cleaned;
  }
  return cleaned;
}

}  // namespace config_helpers::path_platform
