#pragma once

#include <string>
#include <string_view>

namespace platform {

// Environment access. An unset variable reads as the empty string.
std::string Getenv(const std::string& name);
// Whether the variable is set at all (even to the empty string).
bool LookupEnv(const std::string& name, std::string* value);
void Setenv(const std::string& name, const std::string& value);
void Unsetenv(const std::string& name);

}  // namespace platform
