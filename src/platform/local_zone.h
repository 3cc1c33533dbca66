#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The local zone's abbreviation when, at the instant `unix` (seconds since
// 1970 UTC), it is `offset` seconds east of UTC; empty otherwise.
std::string LocalZoneName(int64_t unix, int offset);

}  // namespace platform
