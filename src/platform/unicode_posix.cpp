/*
 * Answers the public character functions through utf8proc, converting between char32_t and the
 * library's signed code point type. Character data and grapheme rules all come from the library.
 */
#include <utf8proc.h>

#include "platform/unicode.h"

namespace platform::unicode {

std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c) {
  utf8proc_int32_t value = 0;
  // `*c` is written even when decoding fails, so callers must look at the returned size before
  // they use it.
  utf8proc_ssize_t size = utf8proc_iterate(s, n, &value);
  *c = static_cast<char32_t>(value);
  return size;
}

int CharWidth(char32_t c) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)); }

bool IsGraphic(char32_t c) {
  // Unassigned, separator, control, format, surrogate and private-use categories are not graphic;
  // combining marks fall under the default and are.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
      return false;
    default:
      return true;
  }
}

char32_t ToLower(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t ToUpper(char32_t c) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state) {
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                          static_cast<utf8proc_int32_t>(c), state);
}

}  // namespace platform::unicode
