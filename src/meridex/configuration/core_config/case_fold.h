#pragma once

#include <string>
#include <string_view>

namespace core_config {

// Whether `a` and `b` are equal under Unicode simple case folding
// ("K", "k" and the Kelvin sign all match).
bool EqualFold(std::string_view a, std::string_view b);

// `s` with every character mapped to lower case; invalid UTF-8 bytes become
// U+FFFD.
std::string ToLower(std::string_view s);

}  // namespace core_config
