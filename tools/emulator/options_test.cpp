/*
 * Runs ParseOptions on made-up arguments and a map in place of the process environment, so the
 * shell that starts the tests cannot change the results. The cases cover the defaults, the
 * precedence of flags over variables and the exact wording of refusals.
 */
#include "emulator/options.h"

#include <gtest/gtest.h>

#include <map>

namespace emulator {
namespace {

Result<Options> Parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  // A missing name yields an empty string, which ParseOptions counts as unset. The lookup also
  // inserts that name, but only into this function's own copy of the map.
  return ParseOptions(args, [&](const std::string& name) { return env[name]; });
}

TEST(Options, DefaultsPrintTheDemoKey) {
  auto [o, err] = Parse({});
  ASSERT_FALSE(err);
  EXPECT_EQ(o.port, 9443);
  EXPECT_FALSE(o.plain_http);
  EXPECT_EQ(o.api_key, kDemoApiKey);
  EXPECT_FALSE(o.api_key_given);
  EXPECT_EQ(o.password, "");
}

TEST(Options, SettingsComeFromFlagsBeforeTheEnvironment) {
  std::map<std::string, std::string> env = {{"VORNIX_EMULATOR_API_KEY", "from-env"},
                                            {"VORNIX_EMULATOR_PASSWORD", "pw"},
                                            {"VORNIX_EMULATOR_CLIENT_ID", "xy"}};
  auto [from_env, err] = Parse({}, env);
  ASSERT_FALSE(err);
  EXPECT_EQ(from_env.api_key, "from-env");
  EXPECT_TRUE(from_env.api_key_given);
  EXPECT_EQ(from_env.password, "pw");
  EXPECT_EQ(from_env.client_id, "xy");

  // The same environment is passed again, so from-flag can only win by precedence. The arguments
  // mix both spellings of a value, --port=0 and --port 0 style pairs.
  auto [flagged, ferr] =
      Parse({"--api-key", "from-flag", "--port=0", "--http", "--instance",
             "8B1A9953-C461-4E3A-9F1E-1D2C3B4A5F6E", "--deterministic", "--state", "s.json"},
            env);
  ASSERT_FALSE(ferr) << ferr.text;
  EXPECT_EQ(flagged.api_key, "from-flag");
  EXPECT_EQ(flagged.port, 0);
  EXPECT_TRUE(flagged.plain_http);
  EXPECT_TRUE(flagged.deterministic);
  // Given in upper case above and kept in lower case.
  EXPECT_EQ(flagged.instance, "8b1a9953-c461-4e3a-9f1e-1d2c3b4a5f6e");
  EXPECT_EQ(flagged.state_file, "s.json");
}

TEST(Options, RefusesWhatCannotWork) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--port", "70000"}, "--port must be 0 to 65535 (see --help)"},
      {{"--port"}, "--port needs a value (see --help)"},
      {{"--cert", "c.pem"}, "--cert and --key go together (see --help)"},
      {{"--http", "--cert-out", "c.pem"}, "--http serves no certificate (see --help)"},
      {{"--instance", "abc"}, "--instance must be a UUID (see --help)"},
      {{"--api-key", ""}, "the API key must not be empty (see --help)"},
      {{"--bogus"}, "unknown option --bogus (see --help)"},
      {{"--http=yes"}, "--http takes no value (see --help)"},
  };
  for (const auto& c : cases) {
    // The first argument labels a failure, so each case needs at least one.
    EXPECT_EQ(Parse(c.args).second.text, c.text) << c.args[0];
  }
}

}  // namespace
}  // namespace emulator
