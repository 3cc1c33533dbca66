/*
 * Converts between UTF-8 bytes and code points and tells which code points can be printed.
 * DecodeRune takes the length and the allowed span of the second byte from the first byte, then
 * folds in six bits per continuation byte; AppendRune does the reverse and puts kRuneError in
 * place of values that have no encoding. Nothing is kept between calls, so a caller walks a text
 * by dropping the returned size from its front each time.
 */
#include "platform/utf8.h"

#include "platform/unicode.h"

namespace platform::utf8 {

Decoded DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
  // upset the range checks.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  // The second byte's range depends on the first, which rules out overlong
  // forms, surrogates and values above U+10FFFF in one check.
  int size;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kRuneError, 1};
  }
  if (s.size() < static_cast<size_t>(size)) return {kRuneError, 1};
  if (byte(1) < lo || byte(1) > hi) return {kRuneError, 1};
  // Bytes E2 82 AC start with r = 0x2, give 0x82 here and 0x20AC after the loop.
  r = (r << 6) | (byte(1) & 0x3F);
  for (int i = 2; i < size; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return {kRuneError, 1};
    r = (r << 6) | (byte(i) & 0x3F);
  }
  return {r, size};
}

void AppendRune(std::string* out, char32_t r) {
  if ((r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r > 0x10FFFF) return false;
  return unicode::IsGraphic(r);
}

}  // namespace platform::utf8
