/*
 * Escapes control characters in two passes: a scan that decides whether a plain copy will do, then
 * a rewrite byte by byte.
 */
#include "platform/printable.h"

namespace platform {

std::string EscapeControls(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  // Most texts have nothing to escape: they are copied whole.
  bool plain = true;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // The byte 0xc2 also starts printable characters, such as c2 a9, so it only rules out the
    // shortcut; the second pass copies those unchanged.
    plain &= b >= 0x20 && b != 0x7f && b != 0xc2;
  }
  if (plain) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      auto next = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace platform
