/*
 * Removes Unicode white space from both ends of a text, decoding one character at a time, first
 * from the front and then from the back.
 */
#include "platform/trim.h"

#include "platform/utf8.h"

namespace platform {

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range ends before U+200B, the zero-width space, which does not count as white space.
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string TrimSpace(std::string_view s) {
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    if (d.rune == utf8::kRuneError || !IsSpace(d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  while (!s.empty()) {
    // Find the start of the last character: at most four bytes back.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    utf8::Decoded d = utf8::DecodeRune(s.substr(start));
    // The decoded character must reach the very end: for a space followed by a stray 0x80,
    // decoding gives a one-byte space, and removing one byte would cut the wrong one.
    if (d.rune == utf8::kRuneError || start + static_cast<size_t>(d.size) != s.size() ||
        !IsSpace(d.rune)) {
      break;
    }
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return std::string(s);
}

}  // namespace platform
