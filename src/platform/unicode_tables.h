#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode properties of unicode.h read from tables generated at build
// time from Debian's unicode-data files (cmake/unicode_tables.py) with the
// rules of utf8proc; unicode_tables_posix_test.cpp holds them to utf8proc.
namespace platform::unicode::tables {

std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c);
int CharWidth(char32_t c);
bool IsGraphic(char32_t c);
char32_t ToLower(char32_t c);
char32_t ToUpper(char32_t c);
bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state);

}  // namespace platform::unicode::tables
