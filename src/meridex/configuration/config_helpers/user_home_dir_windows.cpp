/*
 * Supplies UserHomeDir from the process environment, reading the variables on each call and
 * leaving the choice to WindowsHomeDir.
 */
#include "meridex/configuration/config_helpers/config_helpers.h"
#include "meridex/configuration/config_helpers/windows_home.h"
#include "platform/os.h"

namespace config_helpers {

std::string UserHomeDir() {
  return WindowsHomeDir(platform::Getenv("HOMEDRIVE"), platform::Getenv("HOMEPATH"),
                        platform::Getenv("USERPROFILE"));
}

}  // namespace config_helpers
