/*
 * Checks the parser by tables of command lines, split by who handles them: the built-in commands
 * with their flags and usage errors, and the words left to plug-ins. Each row is parsed on its
 * own, and the result is compared with the expected verb, fields and exact error text.
 */
#include "vidudizizir/arguments.h"

#include <gtest/gtest.h>

namespace vidudizizir {
namespace {

// The strings default to empty, so a row can stop after its last interesting field. A row that
// expects an error has to spell out the four fields before it.
struct Case {
  std::vector<std::string> args;
  Verb verb;
  std::string api_key = "", endpoint = "", region = "", locale = "";
  std::string error = "";  // empty: success
};

// The rows cover both value forms, a value that itself holds '=', a repeated flag, and the ways a
// flag can be missing, unknown or without a value.
TEST(ParseArgumentsTest, BuiltInCommands) {
  const Case cases[] = {
      {{}, Verb::kHelp},
      {{"help"}, Verb::kHelp},
      {{"--help"}, Verb::kHelp},
      {{"login", "--apikey", "K", "-a", "https://127.0.0.1:1", "-r", "us-south"},
       Verb::kLogin,
       "K",
       "https://127.0.0.1:1",
       "us-south"},
      {{"login", "--apikey=@key.txt", "--api-endpoint=https://x", "--region=eu-de"},
       Verb::kLogin,
       "@key.txt",
       "https://x",
       "eu-de"},
      {{"login", "-a=https://a=b"}, Verb::kLogin, "", "https://a=b"},
      {{"login"}, Verb::kLogin},
      {{"login", "-r", "a", "-r", "b"}, Verb::kLogin, "", "", "b"},
      {{"logout"}, Verb::kLogout},
      {{"target"}, Verb::kTarget},
      {{"target", "-r", "jp-tok"}, Verb::kTarget, "", "", "jp-tok"},
      {{"config", "--locale", "fr_FR"}, Verb::kConfig, "", "", "", "fr_FR"},
      {{"login", "--apikey"},
       Verb::kLogin,
       "",
       "",
       "",
       "",
       "Incorrect usage: flag '--apikey' needs a value"},
      {{"login", "--apikey="},
       Verb::kLogin,
       "",
       "",
       "",
       "",
       "Incorrect usage: flag '--apikey' needs a value"},
      {{"login", "--password", "x"},
       Verb::kLogin,
       "",
       "",
       "",
       "",
       "Incorrect usage: unknown flag '--password' for 'login'"},
      {{"login", "me"},
       Verb::kLogin,
       "",
       "",
       "",
       "",
       "Incorrect usage: 'login' takes no argument 'me'"},
      {{"logout", "-r", "x"},
       Verb::kLogout,
       "",
       "",
       "",
       "",
       "Incorrect usage: unknown flag '-r' for 'logout'"},
      {{"config"},
       Verb::kConfig,
       "",
       "",
       "",
       "",
       "Incorrect usage: 'config' needs the flag '--locale'"},
      {{"--version"}, Verb::kHelp, "", "", "", "", "Incorrect usage: unknown flag '--version'"},
  };
  for (const Case& c : cases) {
    // Names the failing command line, since all rows share the same expectations.
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto [got, err] = ParseArguments(c.args);
    // Compared for successes too, where the text must be empty.
    EXPECT_EQ(err.Error(), c.error);
    // The verb is checked even on errors, because the host chooses the usage text by it.
    // "--version" names no command and so keeps kHelp.
    EXPECT_EQ(got.verb, c.verb);
    // After an error, fields read before the bad word may already be filled, so they are not
    // compared.
    if (c.error.empty()) {
      EXPECT_EQ(got.api_key, c.api_key);
      EXPECT_EQ(got.endpoint, c.endpoint);
      EXPECT_EQ(got.region, c.region);
      EXPECT_EQ(got.locale, c.locale);
      EXPECT_TRUE(got.plugin_args.empty());
    }
  }
}

// "Login" shows that built-in words match by exact case. The "vx" rows show that flags and words
// known to the host, such as "login" and "-a", are not interpreted after a foreign first word.
TEST(ParseArgumentsTest, AnyOtherWordGoesWholeToThePlugins) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"vx"},
           {"vx", "login", "--apikey", "x"},
           {"vx", "wrap", "ID", "-a", "one, two", "--output", "json"},
           {"Login"}}) {
    auto [got, err] = ParseArguments(args);
    EXPECT_FALSE(err);
    EXPECT_EQ(got.verb, Verb::kPlugin);
    EXPECT_EQ(got.plugin_args, args);
  }
}

}  // namespace
}  // namespace vidudizizir
