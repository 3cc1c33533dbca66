/*
 * Checks the functions of unicode.h against fixed expectations: a break test file from the Unicode
 * data, a table of character properties and a set of byte sequences. The expected values are
 * written out or read from the file rather than computed by a second library, so they hold for
 * whichever implementation is built in. The tests share no state. Only the break test needs the
 * data file, and it is skipped when that cannot be opened.
 */
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform::unicode {
namespace {

// Every case of the Unicode grapheme break test file: both builds' rules
// must break exactly where it says.
TEST(UnicodeTest, GraphemeBreaksFollowTheUnicodeTestFile) {
  const std::filesystem::path file =
      std::filesystem::path(VX_UNICODE_DATA) / "auxiliary" / "GraphemeBreakTest.txt";
  std::ifstream in(file);
  if (!in) GTEST_SKIP() << "the unicode-data package is not installed: " << file.string();
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    // Cuts the trailing comment; a line that is all comment becomes empty and is passed over
    // below.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string field;
    std::vector<char32_t> chars;
    std::vector<bool> breaks;  // breaks[i]: a boundary before chars[i + 1]
    while (fields >> field) {
      if (field == "\xC3\xB7" || field == "\xC3\x97") {  // ÷ or ×
        // The mark before the first character is dropped, while the one after the last is kept but
        // not read. "÷ 0020 × 0308 ÷" gives two characters and breaks {false, true}, of which only
        // breaks[0] is compared.
        if (!chars.empty()) breaks.push_back(field == "\xC3\xB7");
      } else {
        chars.push_back(static_cast<char32_t>(std::stoul(field, nullptr, 16)));
      }
    }
    if (chars.empty()) continue;
    ++cases;
    // Each case is a text of its own, so the state starts again at 0 and then runs through all its
    // pairs.
    std::int32_t state = 0;
    for (size_t i = 1; i < chars.size(); ++i) {
      EXPECT_EQ(GraphemeBreak(chars[i - 1], chars[i], &state), breaks[i - 1]) << line;
    }
  }
  // Makes an empty or unreadable format fail instead of passing with no cases.
  EXPECT_GT(cases, 500);
}

// Width and graphic are independent: U+0301 is graphic with width 0, while U+3000 is two columns
// wide and not graphic. A character without a case mapping maps to itself.
TEST(UnicodeTest, Properties) {
  struct Case {
    char32_t c;
    int width;
    bool graphic;
    char32_t lower, upper;
  };
  for (const Case& c : std::vector<Case>{
           {U'A', 1, true, U'a', U'A'},
           {U'\u00df', 1, true, U'\u00df', U'\u1e9e'},  // sharp s upper-cases to the capital
           {U'\u0391', 1, true, U'\u03b1', U'\u0391'},
           {U'\u65e5', 2, true, U'\u65e5', U'\u65e5'},
           {U'\uff21', 2, true, U'\uff41', U'\uff21'},
           {U'\u0301', 0, true, U'\u0301', U'\u0301'},
           {U'\u00ad', 1, false, U'\u00ad', U'\u00ad'},
           {U'\u200b', 0, false, U'\u200b', U'\u200b'},
           {U'\u3000', 2, false, U'\u3000', U'\u3000'},
           {U'\U0001F600', 2, true, U'\U0001F600', U'\U0001F600'},
           {U'\U000E0001', 0, false, U'\U000E0001', U'\U000E0001'},
           {U'\U0010FFFD', 1, false, U'\U0010FFFD', U'\U0010FFFD'},  // private use
           {U'\u0378', 1, false, U'\u0378', U'\u0378'},  // unassigned
       }) {
    EXPECT_EQ(CharWidth(c.c), c.width) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(IsGraphic(c.c), c.graphic) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(ToLower(c.c), c.lower) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(ToUpper(c.c), c.upper) << std::hex << static_cast<unsigned>(c.c);
  }
}

// A sequence cut short, such as the first two bytes of a three-byte character, is an error like
// any other and is not reported as a request for more input.
TEST(UnicodeTest, DecodeRefusesWhatIsNotUtf8) {
  struct Case {
    std::string bytes;
    std::ptrdiff_t size;  // <= 0: invalid
    char32_t c;
  };
  for (const Case& c : std::vector<Case>{
           {"a", 1, U'a'},
           {"\xc3\xa9", 2, U'\u00e9'},
           {"\xe6\x97\xa5", 3, U'\u65e5'},
           {"\xf0\x9f\x98\x80", 4, U'\U0001F600'},
           {"\xc0\xaf", -1, 0},          // overlong
           {"\xe0\x80\xaf", -1, 0},      // overlong
           {"\xed\xa0\x80", -1, 0},      // surrogate
           {"\xf4\x90\x80\x80", -1, 0},  // above U+10FFFF
           {"\xe6\x97", -1, 0},          // cut
           {"\x80", -1, 0},
       }) {
    char32_t got = 0;
    std::ptrdiff_t n = Decode(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                              static_cast<std::ptrdiff_t>(c.bytes.size()), &got);
    if (c.size > 0) {
      EXPECT_EQ(n, c.size) << c.bytes;
      EXPECT_EQ(got, c.c) << c.bytes;
    } else {
      // Any result of zero or less counts as a refusal, so the -1 in the table is not compared
      // exactly, and the output character is not looked at.
      EXPECT_LE(n, 0) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace platform::unicode
