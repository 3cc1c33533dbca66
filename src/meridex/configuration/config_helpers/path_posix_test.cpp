#include <gtest/gtest.h>

#include "meridex/configuration/config_helpers/path.h"

namespace config_helpers {
namespace {

// POSIX paths have no volumes: a leading "//" is a root like "/", and a
// backslash or colon is part of a name.
TEST(PathPosixTest, NoVolumes) {
  const std::pair<std::string, std::string> cases[] = {
      {"//", "/"},        {"//server/share/../x", "/server/x"},       {"C:/..", "."},
      {"a\\b/../c", "c"}, {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
  EXPECT_EQ(JoinPath("/", "/x"), "/x");
  EXPECT_EQ(JoinPath("C:", ".meridex"), "C:/.meridex");
}

}  // namespace
}  // namespace config_helpers
