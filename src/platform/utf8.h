#pragma once

#include <string>
#include <string_view>

namespace platform::utf8 {

// What a byte that starts no valid UTF-8 sequence decodes to.
constexpr char32_t kRuneError = 0xFFFD;

struct Decoded {
  char32_t rune;
  int size;  // bytes consumed: 1 for an invalid byte, 0 for empty input
};

// Decodes the first character of `s`. Invalid encodings (overlong forms,
// surrogates, values above U+10FFFF, cut sequences) give kRuneError with
// size 1, so the caller can step over one bad byte at a time.
Decoded DecodeRune(std::string_view s);

// Appends the UTF-8 encoding of `r` (kRuneError for surrogates and values
// beyond U+10FFFF).
void AppendRune(std::string* out, char32_t r);

// Whether Unicode counts `r` as printable: letters, marks, numbers,
// punctuation, symbols and the ASCII blank.
bool IsPrint(char32_t r);

}  // namespace platform::utf8
