/*
 * Runs real children, mostly /bin/sh one-liners, through both functions and checks the status,
 * output or error that comes back. The scripts are chosen so that the result shows what reached
 * the child: its arguments, its environment or its standard input. Paths that do not exist cover
 * the failure to start.
 */
#include "vidudizizir/process.h"

#include <gtest/gtest.h>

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
