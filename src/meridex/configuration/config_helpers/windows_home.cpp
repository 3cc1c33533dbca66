/*
 * Chooses the home directory from values passed in, without reading the environment, so tests need
 * not set any variables.
 */
#include "meridex/configuration/config_helpers/windows_home.h"

namespace config_helpers {

std::string WindowsHomeDir(std::string_view homedrive, std::string_view homepath,
                           std::string_view userprofile) {
  std::string home = std::string(homedrive) + std::string(homepath);
  if (!home.empty()) return home;
  return std::string(userprofile);
}

}  // namespace config_helpers
