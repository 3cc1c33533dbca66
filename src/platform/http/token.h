#pragma once

#include <string_view>

namespace platform::http {

// Whether `s` is a non-empty HTTP token, as header names and methods must be.
bool IsToken(std::string_view s);

}  // namespace platform::http
