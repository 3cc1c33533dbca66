#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json_document.h"

namespace platform::json {

// The platform's JSON text: compact, strings escaped with \u003c \u003e
// \u0026 \u2028 \u2029, invalid UTF-8 as \ufffd, numbers as the platform
// writes them (doubles shortest, integers decimal, kept literals as read).
// NaN/Inf fail with "json: unsupported value: NaN".
Result<std::string> Marshal(const Record& value);
Result<std::string> Marshal(const Document& value);
// The indented form: every element on its own line starting with
// prefix + indent×depth, ": " after keys, nothing after the last bracket.
Result<std::string> MarshalIndent(const Record& value, std::string_view prefix,
                                  std::string_view indent);
Result<std::string> MarshalIndent(const Document& value, std::string_view prefix,
                                  std::string_view indent);

}  // namespace platform::json
