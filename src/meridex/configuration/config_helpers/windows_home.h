#pragma once

#include <string>
#include <string_view>

namespace config_helpers {

// The home directory by the Windows rule: HOMEDRIVE and HOMEPATH run
// together when that is not empty, otherwise USERPROFILE (which may be
// empty too).
std::string WindowsHomeDir(std::string_view homedrive, std::string_view homepath,
                           std::string_view userprofile);

}  // namespace config_helpers
