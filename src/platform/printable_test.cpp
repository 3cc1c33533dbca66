/*
 * Checks that terminal control characters turn into visible escapes while all other bytes pass
 * through unchanged.
 */
#include "platform/printable.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The NUL case passes its length, since a plain literal would end at the zero byte. The last case
// shows that existing backslashes are not doubled.
TEST(EscapeControlsTest, ControlsBecomeVisible) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain key-name", "plain key-name"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"a\rb\bc\nd\te", "a\\x0db\\x08c\\x0ad\\x09e"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "31m csi",
       "\\u009b31m csi"},
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      // Printable text outside ASCII stays, and so do bytes that are not UTF-8.
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac", "caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac"},
      {"\xff\xc2", "\xff\xc2"},
      {"\\x1b", "\\x1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace platform
