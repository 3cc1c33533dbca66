#include "common/file_helpers/file_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace file_helpers {
namespace {

TEST(FileExistsTest, TellsReadableStatusFromAnyFailure) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "file_helpers_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  std::ofstream(dir / "file") << "x";

  EXPECT_TRUE(FileExists((dir / "file").string()));
  EXPECT_TRUE(FileExists(dir.string()));
  EXPECT_FALSE(FileExists((dir / "absent").string()));
  // Status cannot be read for a reason other than absence: a regular file
  // standing where a directory should be.
  EXPECT_FALSE(FileExists((dir / "file" / "below").string()));
  EXPECT_FALSE(FileExists(""));

  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace file_helpers
