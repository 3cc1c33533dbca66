/*
 * Checks how ReadMember settles a JSON object that names the plug-in list more than once. Each
 * case is parsed, read through a FieldReader into a list that already holds an entry, and compared
 * by resulting list and by reader error, where "" stands for none.
 */
#include "meridex/models/plugin_repo.h"

#include <gtest/gtest.h>

namespace models {
namespace {

// Repeated members, case variants included: the last one counts, whatever
// the kinds of the earlier ones.
TEST(PluginRepoList, TheLastMemberWins) {
  const PluginRepoList none;
  const PluginRepoList empty = std::vector<PluginRepo>{};
  const PluginRepoList one = std::vector<PluginRepo>{{"a", "u"}};
  // In the last case the number 7 has the wrong type: it is reported, yet the list read before it
  // stays.
  struct Case {
    const char* file;
    PluginRepoList want;
    const char* err;
  } cases[] = {
      {R"({"PluginRepos":[{"Name":"a","URL":"u"}],"PluginRepos":null})", none, ""},
      {R"({"PluginRepos":null,"PluginRepos":[{"Name":"a","URL":"u"}]})", one, ""},
      {R"({"PluginRepos":[{"Name":"a","URL":"u"}],"PluginRepos":[]})", empty, ""},
      {R"({"PluginRepos":[],"PluginRepos":[{"Name":"a","URL":"u"}]})", one, ""},
      {R"({"PluginRepos":[{"Name":"x"},{"Name":"y"}],"PluginRepos":[{"Name":"a","URL":"u"}]})", one,
       ""},
      {R"({"pluginrepos":[{"Name":"a","URL":"u"}],"PLUGINREPOS":null})", none, ""},
      {R"({"pluginRepos":null,"PLUGINREPOS":[{"name":"a","url":"u"}]})", one, ""},
      {R"({"PluginRepos":[{"Name":"a","URL":"u"}],"PluginRepos":7})", one,
       "json: cannot unmarshal number into Go struct field MXConfigData.PluginRepos of type "
       "[]models.PluginRepo"},
  };
  for (const Case& c : cases) {
    auto [value, parse_err] = platform::json::ParseValue(c.file);
    ASSERT_FALSE(parse_err) << c.file;
    platform::json::FieldReader reader(value, "MXConfigData", "core_config.MXConfigData");
    // Starting with an old entry shows that null drops a list and an array replaces it rather than
    // adding to it.
    PluginRepoList repos = std::vector<PluginRepo>{{"old", "old"}};
    ReadMember(reader, "PluginRepos", &repos);
    EXPECT_EQ(repos, c.want) << c.file;
    EXPECT_EQ(reader.err() ? reader.err().Error() : "", c.err) << c.file;
  }
}

}  // namespace
}  // namespace models
