#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character properties the system measures and quotes text by,
// the same on every system: they come from the tables of unicode_tables.h,
// generated at build time from the Unicode data files with utf8proc's rules
// (and tested equal to utf8proc), which answer twice as fast as utf8proc
// in a sixth of its size.
namespace platform::unicode {

// Decodes the UTF-8 sequence at the start of `s` (`n` bytes). Returns its
// length, or a value <= 0 when the bytes start no valid sequence (overlong
// forms, surrogates, values above U+10FFFF and cut sequences included).
std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c);

// The cells a terminal gives the code point on its own: 0, 1 or 2.
int CharWidth(char32_t c);

// Whether the code point is assigned and neither a space, a separator, a
// control, a format character, a surrogate nor private use.
bool IsGraphic(char32_t c);

// The simple lower- and upper-case mappings (the code point itself when it
// has none).
char32_t ToLower(char32_t c);
char32_t ToUpper(char32_t c);
// `s` with every character mapped to lower case (the Kelvin sign becomes
// "k"); each byte that is not valid UTF-8 becomes U+FFFD.
std::string ToLower(std::string_view s);

// Whether an extended grapheme cluster ends between `previous` and `c`.
// `state` carries what the rules need across calls; 0 starts a text.
bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state);

}  // namespace platform::unicode
