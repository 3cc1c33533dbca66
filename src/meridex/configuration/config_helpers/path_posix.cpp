// POSIX paths: one separator, no volumes.
#include "meridex/configuration/config_helpers/path_platform.h"

namespace config_helpers::path_platform {

char Separator() { return '/'; }
bool IsSeparator(char c) { return c == '/'; }
std::size_t VolumeLength(std::string_view) { return 0; }
std::string CleanVolume(std::string_view volume) { return std::string(volume); }
std::string GuardRelative(std::string cleaned) { return cleaned; }

}  // namespace config_helpers::path_platform
