#pragma once

#include <string_view>

namespace platform {

// Whether `text` is a UUID in one of the accepted spellings (hex digits in
// either case; version and variant bits not examined): 32 hex digits; the
// 8-4-4-4-12 form with hyphens; that form in braces; or the exact prefix
// "urn:uuid:" before the 32-digit or the hyphenated form.
bool IsValidUUID(std::string_view text);

}  // namespace platform
