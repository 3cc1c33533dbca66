#include "meridex/configuration/config_helpers/path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace config_helpers {
namespace {

// The expected path written with this system's separator.
std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = std::filesystem::path::preferred_separator;
  }
  return path;
}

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
      {"/a/b/..", "/a"},
      {"a/..", "."},
      {"..a/.b", "..a/.b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), native(want)) << in;
}

TEST(PathTest, JoinPathIgnoresEmptyPartsAndCleans) {
  struct Case {
    std::string a, b, want;
  };
  // Cleaning runs on the joined text, so the second part can climb out of the first: "/base/../up"
  // becomes "/up".
  const Case cases[] = {
      {"", "", ""},
      {"", ".meridex", ".meridex"},
      {"/home/ann", "", "/home/ann"},
      {"/home/ann/", ".meridex", "/home/ann/.meridex"},
      {"/home/ann/./x/..", "config.json", "/home/ann/config.json"},
      {"/base", "../up", "/up"},
      {"plugins", "a/../b", "plugins/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), native(c.want)) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace config_helpers
