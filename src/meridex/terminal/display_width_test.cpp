#include "meridex/terminal/display_width.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(DisplayWidthTest, Cases) {
  struct Case {
    std::string text;
    int want;
  };
  for (const Case& c : std::vector<Case>{
           {"", 0},
           {"Key ID", 6},
           {"日本語", 6},
           {"한국어", 6},
           {"ｶﾀｶﾅ", 4},  // half-width katakana
           {"Ａ", 2},    // full-width Latin
           {"\u3000", 2},
           {"e\u0301", 1},  // combining mark
           {"\u00ad", 0},
           {"\u2060", 1},      // word joiner
           {"\ufe0f", 1},      // variation selector standing alone
           {"a\ufe0f", 1},     // inside a cluster it adds nothing
           {"\U00016fe4", 2},
           {"\u200b", 0},
           {"\x01\x7f", 0},
           {"\u00b1\u2460", 2},  // ambiguous width counts one
           {"😀", 2},
           {"👨‍👩‍👧", 2},  // one cluster joined by ZWJ
           {"\xff", 1},                // invalid UTF-8
           {"a\xffz", 3},
       }) {
    EXPECT_EQ(DisplayWidth(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace terminal
