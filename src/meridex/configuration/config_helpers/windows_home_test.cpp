/*
 * Runs WindowsHomeDir over a table of values given as plain strings, leaving the environment
 * alone.
 */
#include "meridex/configuration/config_helpers/windows_home.h"

#include <gtest/gtest.h>

namespace config_helpers {
namespace {

TEST(WindowsHomeDirTest, DriveAndPathElseProfile) {
  struct Case {
    std::string drive, path, profile, want;
  };
  // One half of the pair is enough to beat the profile: "C:" with an empty path gives "C:".
  const Case cases[] = {
      {"C:", "\\Users\\ann", "D:\\profiles\\ann", "C:\\Users\\ann"},
      {"C:", "", "D:\\profiles\\ann", "C:"},
      {"", "\\Users\\ann", "D:\\profiles\\ann", "\\Users\\ann"},
      {"", "", "D:\\profiles\\ann", "D:\\profiles\\ann"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsHomeDir(c.drive, c.path, c.profile), c.want)
        << "HOMEDRIVE=" << c.drive << " HOMEPATH=" << c.path;
  }
}

}  // namespace
}  // namespace config_helpers
