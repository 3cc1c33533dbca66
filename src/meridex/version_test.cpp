/*
 * Checks the dotted text of the runtime's version and others; one non-zero part is enough to print
 * all three.
 */
#include "meridex/version.h"

#include <gtest/gtest.h>

namespace meridex {
namespace {

TEST(VersionTest, TextForm) {
  EXPECT_EQ(Version.String(), "0.2.0");
  EXPECT_EQ((VersionType{0, 0, 0}).String(), "");
  EXPECT_EQ((VersionType{0, 0, 1}).String(), "0.0.1");
  EXPECT_EQ((VersionType{1, 12, 3}).String(), "1.12.3");
}

}  // namespace
}  // namespace meridex
