#include <gtest/gtest.h>

#include "meridex/configuration/config_helpers/path.h"

namespace config_helpers {
namespace {

// The volume (drive, share, device prefix) stays, ".." never climbs above
// it, and the path is written with backslashes.
TEST(PathWindowsTest, CleanPathKeepsTheVolume) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\ann\\..\\bob", "C:\\Users\\bob"},
      {"C:\\..\\ann", "C:\\ann"},
      {"C:/Users//ann/./", "C:\\Users\\ann"},
      {"C:", "C:."},
      {"C:..\\ann", "C:..\\ann"},
      {"C:ann\\..", "C:."},
      {"\\\\server\\share\\ann\\.meridex", "\\\\server\\share\\ann\\.meridex"},
      {"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"//server/share/ann", "\\\\server\\share\\ann"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
      {"\\\\?\\C:\\..\\..", "\\\\?\\C:\\"},
      {"\\\\?\\UNC\\srv\\sh\\..\\..\\x", "\\\\?\\UNC\\srv\\sh\\x"},
      {"\\\\.\\C:\\a\\.", "\\\\.\\C:\\a"},
      {"\\..\\a", "\\a"},
      {"..\\a\\..\\..", "..\\.."},
      {"a\\..\\c:\\b", ".\\c:\\b"},
      {"\\a\\..\\??\\c:\\b", "\\.\\??\\c:\\b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(PathWindowsTest, JoinPathTakesTheVolumeFromTheFirstPart) {
  struct Case {
    std::string a, b, want;
  };
  const Case cases[] = {
      {"\\\\server\\share", ".meridex", "\\\\server\\share\\.meridex"},
      {"\\\\server\\share\\", "\\ann", "\\\\server\\share\\ann"},
      {"\\\\server\\share\\ann", "..\\..\\..\\x", "\\\\server\\share\\x"},
      {"C:", ".meridex", "C:\\.meridex"},
      {"C:\\", "config.json", "C:\\config.json"},
      {"\\", "\\server\\share", "\\server\\share"},
      {"\\\\?\\C:\\home", "..\\..\\x", "\\\\?\\C:\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.want) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace config_helpers
