#include "platform/once.h"

#include <gtest/gtest.h>

#include "platform/stdio.h"

namespace platform {
namespace {

// The end of the process is raised as an exception; from inside a once body
// it must reach the caller instead of aborting in the C library's frame.
TEST(CallOnce, AnExitInsideTheBodyReachesTheCallerAndTheBodyCountsAsRun) {
  std::once_flag flag;
  int runs = 0;
  int status = RunUntilExit([&] {
    CallOnce(flag, [&] {
      ++runs;
      Exit(1);
    });
  });
  EXPECT_EQ(1, status);
  CallOnce(flag, [&] { ++runs; });
  EXPECT_EQ(1, runs);
}

}  // namespace
}  // namespace platform
