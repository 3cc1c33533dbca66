#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What stands in the place of a hidden secret.
extern const char kRedacted[];

// Replaces every non-empty listed secret, and each form it travels in
// (form- and percent-encoded with either case of hex digits, and unpadded
// base64 for secrets of 8 bytes or more), with "***Value redacted***" in one
// left-to-right pass; at each position the earliest listed match wins.
std::string Redact(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace platform
