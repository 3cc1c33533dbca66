#include "meridex/configuration/core_config/case_fold.h"

#include <gtest/gtest.h>

namespace core_config {
namespace {

TEST(EqualFoldTest, SimpleCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Vornix-Repo", "vornix-REPO", true},
      {"k", "\u212a", true},                 // Kelvin sign
      {"\u03c3", "\u03c2", true},            // sigma and final sigma
      {"stra\u00dfe", "STRA\u1e9eE", true},  // sharp s and its capital
      {"i", "\u0130", false},                // dotted capital I folds to nothing else
      {"I", "\u0131", false},                // dotless small i likewise
      {"i", "\u0131", false},
      {"\u0130", "\u0130", true},
      {"\u0131", "\u0131", true},
      {"repo", "repos", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
}  // namespace core_config
