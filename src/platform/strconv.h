#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// %q of a string: double quotes with Go-style backslash escapes.
std::string Quote(std::string_view s);
// %q of one byte or character: 'x', '\x01', '\''.
std::string QuoteRune(char32_t r);
// %#q of a word: back quotes when the word allows it, else Quote.
std::string QuoteBackquoted(std::string_view s);

// Integer parsing. Base 0 takes the sign and the 0x/0o/0b/0 prefixes and
// underscores between digits. Errors read `strconv.ParseInt: parsing "in":
// invalid syntax` or `... value out of range`.
Result<int64_t> ParseInt(std::string_view s, int base, int bit_size);
// True words: 1 t T TRUE true True; false words: 0 f F FALSE false False.
Result<bool> ParseBool(std::string_view s);
Result<double> ParseFloat(std::string_view s, int bit_size);

// Shortest text that reads back as the same double, in plain decimal
// (no exponent): 5, 2.5, 0.0000001, -0, NaN, +Inf, -Inf.
std::string FormatFloatPlain(double v);
// %v of a float: shortest digits, exponent form when the decimal exponent
// is < -4 or >= 6 (1e+06, 1.234567e+06, 1e-05, but 123456 and 0.0001).
std::string FormatFloatG(double v);
// The JSON writer's number text for a double (plain unless |x| < 1e-6 or
// >= 1e21, then 1e-07 written as 1e-7, 1e+21).
std::string FormatFloatJSON(double v);

std::string FormatInt(int64_t v);

}  // namespace platform
