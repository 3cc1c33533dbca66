#include "vidudizizir/process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidudizizir {
namespace {

TEST(RunCapturingTest, ReturnsStandardOutputOfASuccessfulRun) {
  auto [out, err] = RunCapturing("/bin/sh", {"-c", "printf 'a\\nb'; echo ignored >&2"});
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(out, "a\nb");
}

TEST(RunCapturingTest, GivesTheChildAnEmptyStandardInput) {
  // A child reading its input must not wait for (or consume) the user's.
  auto [out, err] = RunCapturing("/bin/sh", {"-c", "cat; echo end"});
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(out, "end\n");
}

TEST(RunCapturingTest, FailsOnAFailedRun) {
  EXPECT_EQ(RunCapturing("/bin/sh", {"-c", "echo partial; exit 3"}).second.Error(),
            "/bin/sh exited with status 3");
  EXPECT_TRUE(RunCapturing("/nonexistent/plugin", {}).second);
}

// A child that talks without end, or never ends, is killed at its limit.
TEST(RunCapturingTest, AChildPastItsLimitsIsStopped) {
  const CaptureLimits limits{1000, std::chrono::milliseconds(300)};
  struct Case {
    std::string script, want;
  } cases[] = {
      // The shell makes way for the command, so that nothing outlives the kill.
      {"exec yes", "/bin/sh wrote more than 1000 bytes"},
      {"exec sleep 30", "/bin/sh did not finish within 300 ms"},
      {"exec >&-; exec sleep 30", "/bin/sh did not finish within 300 ms"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCapturing("/bin/sh", {"-c", c.script}, limits).second.Error(), c.want);
  }
  EXPECT_EQ(RunCapturing("/bin/sh", {"-c", "printf 12345"}, {5, std::chrono::seconds(10)}).first,
            "12345");
}

TEST(RunAttachedTest, ReturnsTheChildsStatusAndSetsItsEnvironment) {
  // The shell computes 6 + 1, so a status of 7 shows both that the variable arrived and that the
  // exit status came back.
  auto [status, err] = RunAttached("/bin/sh", {"-c", "exit $((VIDUDIZIZIR_TEST_STATUS + 1))"},
                                   {{"VIDUDIZIZIR_TEST_STATUS", "6"}});
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(status, 7);
}

TEST(RunAttachedTest, ASignalEndingTheChildGivesItsShellStatus) {
  // $$ is the shell's own pid, so the direct child dies by the signal.
  auto [status, err] = RunAttached("/bin/sh", {"-c", "kill -TERM $$"}, {});
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(status, 128 + 15);
}

TEST(RunAttachedTest, AMissingExecutableIsAnError) {
  EXPECT_TRUE(RunAttached("/nonexistent/plugin", {}, {}).second);
}

}  // namespace
}  // namespace vidudizizir
