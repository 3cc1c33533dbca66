#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "meridex/configuration/config_helpers/config_helpers.h"
#include "platform/os.h"

namespace config_helpers {

std::string UserHomeDir() {
  std::string home = platform::Getenv("HOME");
  if (!home.empty()) return home;
  // No HOME (a service or a stripped environment): ask the user database.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return "";
  }
  return found->pw_dir ? found->pw_dir : "";
}

}  // namespace config_helpers
