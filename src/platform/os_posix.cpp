/*
 * Wraps the C library's environment calls, copying each value into a std::string so callers hold
 * no pointer into the environment.
 */
#include "platform/os.h"

#include <cstdlib>

namespace platform {

std::string Getenv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

bool LookupEnv(const std::string& name, std::string* value) {
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  // `value` may be null to test for presence alone, and is left untouched when the variable is
  // unset.
  if (value) *value = v;
  return true;
}

void Setenv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void Unsetenv(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace platform
