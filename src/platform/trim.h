#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether `r` is white space as Unicode defines it: the ASCII blanks, NEL,
// no-break space and the space separators, line and paragraph separators.
bool IsSpace(char32_t r);

// `s` without the white space (IsSpace) at either end. Trimming stops at a
// byte that is not valid UTF-8.
std::string TrimSpace(std::string_view s);

}  // namespace platform
