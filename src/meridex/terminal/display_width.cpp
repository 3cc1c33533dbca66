#include "meridex/terminal/display_width.h"

#include <utf8proc.h>

namespace terminal {
namespace {

int charWidth(utf8proc_int32_t c) {
  // Where utf8proc's tables part from the widths terminals are measured by:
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
      return utf8proc_charwidth(c);
  }
}

}  // namespace

int DisplayWidth(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  int width = 0;
  int cluster_width = 0;  // width of the current cluster, 0 until it has a visible character
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  while (left > 0) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = utf8proc_iterate(bytes, left, &c);
    if (n <= 0) {
      // An invalid byte stands alone, one cell wide.
      width += cluster_width + 1;
      cluster_width = 0;
      previous = -1;
      state = 0;
      bytes += 1;
      left -= 1;
      continue;
    }
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, c, &state)) {
      width += cluster_width;
      cluster_width = 0;
    }
    if (cluster_width == 0) cluster_width = charWidth(c);
    previous = c;
    bytes += n;
    left -= n;
  }
  return width + cluster_width;
}

}  // namespace terminal
