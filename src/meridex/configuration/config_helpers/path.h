#pragma once

#include <string>
#include <string_view>

namespace config_helpers {

// `a` and `b` joined by one separator, an empty part ignored, and the result
// cleaned; "" when both are empty.
std::string JoinPath(std::string_view a, std::string_view b);

// The shortest path naming the same file by lexical processing alone:
// doubled separators and "." elements dropped, ".." resolved against the
// element before it (and dropped right after the root); "." when nothing is
// left.
std::string CleanPath(std::string_view path);

}  // namespace config_helpers
