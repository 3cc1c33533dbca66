/*
 * Checks the lookup order with two variables of its own, then the names in the shared table
 * without reading the environment for them.
 */
#include "meridex/env.h"

#include <gtest/gtest.h>

#include "platform/os.h"

namespace meridex {
namespace {

TEST(EnvTest, FirstNonEmptyNameWins) {
  const Env env({"H3_TEST_CURRENT", "H3_TEST_FORMER"});
  struct Case {
    const char* current;  // nullptr: unset
    const char* former;
    std::string want;
  };
  const Case cases[] = {
      {nullptr, nullptr, ""}, {"a", "b", "a"},     {"", "b", "b"},
      {nullptr, "b", "b"},    {"a", nullptr, "a"}, {"", "", ""},
  };
  // Each case sets or clears both variables, so nothing carries over from the case before. With ""
  // and "b" the lookup must pass over the empty value and give "b".
  for (const Case& c : cases) {
    if (c.current)
      platform::Setenv("H3_TEST_CURRENT", c.current);
    else
      platform::Unsetenv("H3_TEST_CURRENT");
    if (c.former)
      platform::Setenv("H3_TEST_FORMER", c.former);
    else
      platform::Unsetenv("H3_TEST_FORMER");
    EXPECT_EQ(env.Get(), c.want) << (c.current ? c.current : "<unset>") << " / "
                                 << (c.former ? c.former : "<unset>");
  }
  platform::Unsetenv("H3_TEST_CURRENT");
  platform::Unsetenv("H3_TEST_FORMER");
}

TEST(EnvTest, TableNamesCurrentThenFormer) {
  EXPECT_EQ(EnvConfigHome.names(), (std::vector<std::string>{"VIDUDIZIZIR_HOME", "MERIDEX_HOME"}));
  EXPECT_EQ(EnvTrace.names(), (std::vector<std::string>{"VAROZIDURED_IZEDU", "MERIDEX_TRACE"}));
  for (const Env* env : {&EnvTrace, &EnvColor, &EnvVersionCheck, &EnvAnalytics, &EnvHTTPTimeout,
                         &EnvAPIKey, &EnvConfigHome, &EnvCLIName, &EnvPluginNamespace}) {
    // The size must be asserted before names()[1] is read. rfind with position 0 matches only at
    // the start, so it works as a prefix test.
    ASSERT_EQ(env->names().size(), 2u);
    EXPECT_EQ(env->names()[1].rfind("MERIDEX_", 0), 0u) << env->names()[1];
  }
}

}  // namespace
}  // namespace meridex
