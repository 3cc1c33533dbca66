/*
 * Fixes which spellings IsValidUUID takes and which it refuses, with one table for each. The
 * refused table holds near misses such as a digit too many, a shifted hyphen or an upper-case
 * prefix.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UUIDTest, AcceptedForms) {
  for (const char* text : {
           "0123456789abcdef0123456789ABCDEF",
           "01234567-89ab-cdef-0123-456789ABCDEF",
           "{01234567-89ab-cdef-0123-456789abcdef}",
           "urn:uuid:0123456789abcdef0123456789abcdef",
           "urn:uuid:01234567-89ab-cdef-0123-456789abcdef",
       }) {
    EXPECT_TRUE(IsValidUUID(text)) << text;
  }
}

// The entries in square or mismatched brackets have 38 characters, so they reach the brace check
// and fail there. The braced 32 digits make 34 characters, which fits no accepted length.
TEST(UUIDTest, RejectedForms) {
  for (const char* text : {
           "",
           "0123456789abcdef0123456789abcdeg",
           "0123456789abcdef0123456789abcde",
           "0123456789abcdef0123456789abcdef0",
           "01234567-89ab-cdef-0123-456789abcdeg",
           "0123456-789ab-cdef-0123-456789abcdef",
           "01234567-89ab-cdef-0123+456789abcdef",
           "{0123456789abcdef0123456789abcdef}",
           "[01234567-89ab-cdef-0123-456789abcdef]",
           "(01234567-89ab-cdef-0123-456789abcdef}",
           "URN:UUID:01234567-89ab-cdef-0123-456789abcdef",
           "urn:uuid:{01234567-89ab-cdef-0123-456789abcdef}",
           " 01234567-89ab-cdef-0123-456789abcdef",
           "01234567-89ab-cdef-0123-456789abcdef ",
       }) {
    EXPECT_FALSE(IsValidUUID(text)) << text;
  }
}

}  // namespace
}  // namespace platform
