#include "meridex/configuration/config_helpers/path.h"

#include <gtest/gtest.h>

namespace config_helpers {
namespace {

TEST(PathTest, CleanPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/../c", "a/c"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"//", "/"},
      {"/a/b/..", "/a"},
      {"a/..", "."},
      {"..a/.b", "..a/.b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(PathTest, JoinPathIgnoresEmptyPartsAndCleans) {
  struct Case {
    std::string a, b, want;
  };
  const Case cases[] = {
      {"", "", ""},
      {"", ".meridex", ".meridex"},
      {"/home/ann", "", "/home/ann"},
      {"/home/ann/", ".meridex", "/home/ann/.meridex"},
      {"/home/ann/./x/..", "config.json", "/home/ann/config.json"},
      {"/base", "../up", "/up"},
      {"plugins", "a/../b", "plugins/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.want) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace config_helpers
