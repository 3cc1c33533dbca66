/*
 * Forwards character queries to the functions in tables and builds the lower-casing of whole
 * strings on top of them.
 */
#include "platform/unicode.h"

#include "platform/unicode_tables.h"
#include "platform/utf8.h"

namespace platform::unicode {

std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c) {
  return tables::Decode(s, n, c);
}
int CharWidth(char32_t c) { return tables::CharWidth(c); }
bool IsGraphic(char32_t c) { return tables::IsGraphic(c); }
char32_t ToLower(char32_t c) { return tables::ToLower(c); }
char32_t ToUpper(char32_t c) { return tables::ToUpper(c); }

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    // A lower-case character may take a different number of bytes, so the text is encoded anew and
    // the reserved size is only an estimate.
    utf8::AppendRune(&out, ToLower(d.rune));
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return out;
}
bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state) {
  return tables::GraphemeBreak(previous, c, state);
}

}  // namespace platform::unicode
