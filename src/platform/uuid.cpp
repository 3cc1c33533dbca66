/*
 * Judges the spelling of a UUID by length, hyphen places and hex digits, without building a value
 * from it. IsValidUUID takes off the prefix or the braces and leaves the rest to IsBare or
 * IsHyphenated.
 */
#include "platform/uuid.h"

namespace platform {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(std::string_view s) {
  for (char c : s) {
    if (!IsHex(c)) return false;
  }
  return true;
}

// The 8-4-4-4-12 form.
bool IsHyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The slots follow from the group lengths: 8, then 8+1+4 = 13, then 18 and 23.
    bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_slot ? s[i] != '-' : !IsHex(s[i])) return false;
  }
  return true;
}

bool IsBare(std::string_view s) { return (s.size() == 32 && AllHex(s)) || IsHyphenated(s); }

}  // namespace

bool IsValidUUID(std::string_view text) {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  if (text.substr(0, kUrnPrefix.size()) == kUrnPrefix)
    return IsBare(text.substr(kUrnPrefix.size()));
  if (text.size() == 38) {
    return text.front() == '{' && text.back() == '}' && IsHyphenated(text.substr(1, 36));
  }
  return IsBare(text);
}

}  // namespace platform
