// The generated tables answer as utf8proc does (on Linux, where it is
// installed): every code point, every short UTF-8 input, and the grapheme
// breaks of every emoji sequence Unicode lists.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/unicode_tables.h"

namespace platform::unicode {
namespace {

// These wrappers carry the names used in tables::, so below an unqualified call gives utf8proc's
// answer and a tables:: call the one being tested.
int CharWidth(char32_t c) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)); }

// Unassigned code points, separators, controls, format characters, surrogates and private use are
// not graphic. Combining marks fall to the default and count as graphic although they take no
// column.
bool IsGraphic(char32_t c) {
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

// Whether two characters break can depend on what came before them, as with pairs of regional
// indicators. The caller therefore starts a text with a state of 0 and passes the same state for
// each neighbouring pair in order.
bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state) {
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                          static_cast<utf8proc_int32_t>(c), state);
}

// The return value is the number of bytes used, or zero or less when the input does not decode;
// only a positive result makes the character meaningful.
std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c) {
  utf8proc_int32_t value = 0;
  utf8proc_ssize_t size = utf8proc_iterate(s, n, &value);
  *c = static_cast<char32_t>(value);
  return size;
}

TEST(UnicodeTablesTest, EveryCodePointAsUtf8proc) {
  int differences = 0;
  // The loop ends after 20 differences, so a badly wrong table does not flood the log with over a
  // million failures. Surrogates are compared too.
  for (char32_t c = 0; c < 0x110000 && differences < 20; ++c) {
    bool same = tables::CharWidth(c) == CharWidth(c) && tables::IsGraphic(c) == IsGraphic(c) &&
                tables::ToLower(c) == ToLower(c) && tables::ToUpper(c) == ToUpper(c);
    if (!same) {
      ++differences;
      // Only widths are printed: equal ones, such as 1/1, mean the difference lies in IsGraphic,
      // ToLower or ToUpper.
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": width "
                    << tables::CharWidth(c) << "/" << CharWidth(c);
    }
  }
}

TEST(UnicodeTablesTest, EmojiSequencesBreakAsUtf8proc) {
  const std::filesystem::path file =
      std::filesystem::path(VX_UNICODE_DATA) / "emoji" / "emoji-test.txt";
  std::ifstream in(file);
  if (!in) GTEST_SKIP() << "the unicode-data package is not installed: " << file.string();
  std::string line;
  int sequences = 0;
  while (std::getline(in, line)) {
    // The code points stand before the semicolon. A line without one is kept whole, because substr
    // takes npos as "to the end".
    line = line.substr(0, line.find(';'));
    std::istringstream fields(line);
    std::vector<char32_t> chars;
    std::string field;
    while (fields >> field) {
      // Stops at a comment before std::stoul, which would throw on "#".
      if (field[0] == '#') break;
      chars.push_back(static_cast<char32_t>(std::stoul(field, nullptr, 16)));
    }
    if (chars.size() < 2) continue;
    ++sequences;
    // Twice over, so the state also carries from one sequence into the next.
    std::vector<char32_t> text = chars;
    text.insert(text.end(), chars.begin(), chars.end());
    // Each implementation gets its own state, since the two need not encode it alike.
    std::int32_t a = 0;
    std::int32_t b = 0;
    for (size_t i = 1; i < text.size(); ++i) {
      // Stops at the first mismatch, because later answers would build on states that have already
      // parted.
      ASSERT_EQ(tables::GraphemeBreak(text[i - 1], text[i], &a),
                GraphemeBreak(text[i - 1], text[i], &b))
          << line << " at " << i;
    }
  }
  // Guards against passing on a file from which hardly anything was read.
  EXPECT_GT(sequences, 1000);
}

TEST(UnicodeTablesTest, DecodeAsUtf8proc) {
  // Every one- and two-byte input, and three- and four-byte lead bytes with
  // the edge continuation bytes.
  std::vector<std::string> inputs;
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    // 0x7F and 0xC0 lie just outside the continuation range 0x80 to 0xBF. The pairs around 0x90
    // and 0xA0 are where overlong forms, surrogates and values above U+10FFFF begin or end.
    for (int b : {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0}) {
      inputs.push_back({static_cast<char>(a), static_cast<char>(b), '\x80'});
      inputs.push_back({static_cast<char>(a), static_cast<char>(b), '\x80', '\xBF'});
    }
  }
  for (const std::string& s : inputs) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    auto n = static_cast<std::ptrdiff_t>(s.size());
    char32_t x = 0;
    char32_t y = 0;
    std::ptrdiff_t got = tables::Decode(bytes, n, &x);
    std::ptrdiff_t want = Decode(bytes, n, &y);
    // Only success or failure has to agree here; the error values themselves may differ.
    ASSERT_EQ(got > 0, want > 0) << ::testing::PrintToString(s);
    if (want > 0) {
      ASSERT_EQ(got, want);
      ASSERT_EQ(x, y);
    }
  }
}

}  // namespace
}  // namespace platform::unicode
