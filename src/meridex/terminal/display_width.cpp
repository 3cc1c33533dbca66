#include "meridex/terminal/display_width.h"

#include <cstdint>

#include "platform/unicode.h"

namespace terminal {
namespace {

int charWidth(char32_t c) {
  // Where the Unicode tables part from the widths terminals are measured by:
  // the soft hyphen is invisible; the word joiner and a lone variation
  // selector take a cell; the Khitan small script filler is wide.
  switch (c) {
    case 0xAD:
      return 0;
    case 0x2060:
    case 0xFE0F:
      return 1;
    case 0x16FE4:
      return 2;
    default:
      return platform::unicode::CharWidth(c);
  }
}

}  // namespace

int DisplayWidth(std::string_view text) {
  // Printable ASCII, what nearly every cell holds: one cell per byte, each
  // its own cluster.
  bool plain = true;
  for (char c : text) plain &= c >= 0x20 && c < 0x7F;
  if (plain) return static_cast<int>(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::ptrdiff_t left = static_cast<std::ptrdiff_t>(text.size());
  int width = 0;
  int cluster_width = 0;  // width of the current cluster, 0 until it has a visible character
  char32_t previous = 0;
  bool has_previous = false;
  std::int32_t state = 0;
  while (left > 0) {
    char32_t c;
    std::ptrdiff_t n = platform::unicode::Decode(bytes, left, &c);
    if (n <= 0) {
      // An invalid byte stands alone, one cell wide.
      width += cluster_width + 1;
      cluster_width = 0;
      has_previous = false;
      state = 0;
      bytes += 1;
      left -= 1;
      continue;
    }
    if (has_previous && platform::unicode::GraphemeBreak(previous, c, &state)) {
      width += cluster_width;
      cluster_width = 0;
    }
    if (cluster_width == 0) cluster_width = charWidth(c);
    previous = c;
    has_previous = true;
    bytes += n;
    left -= n;
  }
  return width + cluster_width;
}

}  // namespace terminal
