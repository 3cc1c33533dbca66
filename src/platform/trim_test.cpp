/*
 * Checks trimming at both ends, including multi-byte spaces, a text of nothing but space, and
 * invalid bytes, at which trimming stops even when spaces lie behind them.
 */
#include "platform/trim.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TrimSpaceTest, UnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  Bearer abc \t\r\n", "Bearer abc"},
      {"\u00a0Bearer abc\u00a0", "Bearer abc"},
      {"\u3000\u2003abc\u2028\u0085", "abc"},
      {"a\u00a0b", "a\u00a0b"},    // inside stays
      {"abc\u200b", "abc\u200b"},  // zero width space is no white space
      {"\xff abc \xff", "\xff abc \xff"},
      {" \xc2", "\xc2"},
      {"\u00a0", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace platform
