#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::base64 {

// Standard alphabet with '=' padding. CR and LF are skipped anywhere; any
// other stray byte fails with "illegal base64 data at input byte N" (N a
// 0-based offset into `text`). Unused trailing bits need not be zero. On
// failure the result holds what was decoded before the bad group.
Result<std::string> StdDecode(std::string_view text);

std::string StdEncode(std::string_view data);

}  // namespace platform::base64
