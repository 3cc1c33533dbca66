/*
 * Checks how SecretInput resolves plain values, files and standard input, including the exact
 * error texts. One table test writes real files to a directory of its own and runs each case
 * through a new object; the other captures standard input to show that one object reads it once.
 */
#include "cmd/secret_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/stdio.h"

namespace cmd {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory, named after the random seed and the test, and removes it
// afterwards.
class SecretInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vx-secret-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same seed and test name may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes in binary mode, so that the CR and LF bytes reach the file unchanged, and returns the
  // path to put after "@".
  std::string File(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(SecretInputTest, FilesAndStandardInputGiveTheirTextWithoutLineEnds) {
  struct Case {
    std::string value;
    std::string want;
    std::string error;  // the start of the usage error, or empty
  };
  // Mixes CRLF and LF: the three pieces QUJD, REVG and R0g= must join to QUJDREVGR0g=.
  const std::string wrapped = File("wrapped", "QUJD\r\nREVG\nR0g=\n");
  // One byte over the limit, while the next file holds exactly the limit and must pass.
  const std::string big = File("big", std::string(SecretInput::kMaxBytes + 1, 'A'));
  const std::string limit = File("limit", std::string(SecretInput::kMaxBytes, 'A'));
  // Not an empty file, but empty once its line end is dropped.
  const std::string empty = File("empty", "\n");
  for (const Case& c : std::vector<Case>{
           {"QUJD", "QUJD", ""},  // a value as it stands
           {"", "", ""},
           {"@", "@", ""},  // names no file: the base64 check refuses it
           {"@" + wrapped, "QUJDREVGR0g=", ""},
           {"@" + limit, std::string(SecretInput::kMaxBytes, 'A'), ""},
           {"@" + big, "", "Incorrect usage. The file '" + big + "' holds more than 1 MiB."},
           {"@" + empty, "", "Incorrect usage. The file '" + empty + "' is empty."},
           {"@" + (dir_ / "missing").string(), "",
            "Incorrect usage. The file '" + (dir_ / "missing").string() +
                "' could not be read: No such file or directory."},
           {"@" + dir_.string(), "",
            "Incorrect usage. The file '" + dir_.string() +
                "' could not be read: it is a directory."},
       }) {
    std::string value = c.value;
    SecretInput input;
    platform::error err = input.Resolve(value);
    EXPECT_EQ(err ? err.Error() : "", c.error) << c.value.substr(0, 80);
    // The value is compared on success alone; the error cases leave want empty.
    if (!err) EXPECT_EQ(value, c.want) << c.value.substr(0, 80);
  }
}

TEST_F(SecretInputTest, StandardInputIsReadOnceToItsEnd) {
  platform::CapturedStdio io("QUJD\nREVG\n");
  SecretInput input;
  std::string first = "-", second = "-";
  ASSERT_FALSE(input.Resolve(first));
  EXPECT_EQ(first, "QUJDREVG");
  EXPECT_EQ(
      input.Resolve(second).Error(),
      "Incorrect usage. Standard input can be read only once; give the other value as @FILE.");
  // The refused second value keeps its "-".
  EXPECT_EQ(second, "-");

  platform::CapturedStdio nothing("");
  std::string value = "-";
  // Needs a new object, as input has already used its one read.
  EXPECT_EQ(SecretInput().Resolve(value).Error(), "Incorrect usage. Standard input is empty.");
}

}  // namespace
}  // namespace cmd
