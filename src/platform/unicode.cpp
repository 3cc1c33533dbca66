/*
 * Forwards the public character functions unchanged to the table-based ones. It defines the same
 * functions as the utf8proc-based source, so a program can link only one of the two.
 */
#include "platform/unicode.h"
#include "platform/unicode_tables.h"

namespace platform::unicode {

std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c) {
  return tables::Decode(s, n, c);
}
int CharWidth(char32_t c) { return tables::CharWidth(c); }
bool IsGraphic(char32_t c) { return tables::IsGraphic(c); }
char32_t ToLower(char32_t c) { return tables::ToLower(c); }
char32_t ToUpper(char32_t c) { return tables::ToUpper(c); }
bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state) {
  return tables::GraphemeBreak(previous, c, state);
}

}  // namespace platform::unicode
