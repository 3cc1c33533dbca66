/*
 * Checks the version text and the alias rules of commands, namespaces and metadata. Whole word
 * lists are compared, so order, duplicates and empty words count as much as content.
 */
#include "plugin/plugin_metadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "meridex/version.h"

namespace plugin {
namespace {

using ::testing::ElementsAre;

TEST(VersionTypeTest, TextForms) {
  EXPECT_EQ(VersionType{}.String(), "0.0.0");
  EXPECT_EQ((VersionType{0, 3, 3}).String(), "0.3.3");
  // The last number does not fit in 32 bits, so it would come out changed if a field or the
  // formatting narrowed it.
  EXPECT_EQ((VersionType{10, -1, 12345678901}).String(), "10.-1.12345678901");
  // The runtime's own version has no text when it is all zeros.
  EXPECT_EQ(meridex::VersionType{}.String(), "");
  // Pins the runtime's version; a new version number must be entered here too.
  EXPECT_EQ(meridex::Version.String(), "0.2.0");
}

TEST(NameAndAliasesTest, Command) {
  // The rows walk through both sides of the fallback: Alias is used with Aliases unset or empty,
  // and ignored as soon as Aliases holds one word.
  struct Case {
    std::string alias;
    OptionalList<std::string> aliases;
    std::vector<std::string> want;
  } cases[] = {
      {"", std::nullopt, {"cmd"}},
      {"x", std::nullopt, {"cmd", "x"}},
      {"x", std::vector<std::string>{}, {"cmd", "x"}},
      {"x", std::vector<std::string>{"y"}, {"cmd", "y"}},
      {"", std::vector<std::string>{"y", "", "y"}, {"cmd", "y", "", "y"}},
  };
  for (const Case& c : cases) {
    Command command;
    command.Name = "cmd";
    command.Alias = c.alias;
    command.Aliases = c.aliases;
    EXPECT_EQ(command.NameAndAliases(), c.want) << "alias " << c.alias;
  }
}

TEST(NameAndAliasesTest, MetadataAndNamespace) {
  PluginMetadata metadata;
  metadata.Name = "vornix";
  EXPECT_THAT(metadata.NameAndAliases(), ElementsAre("vornix"));
  metadata.Aliases = std::vector<std::string>{"vn", "vn"};
  EXPECT_THAT(metadata.NameAndAliases(), ElementsAre("vornix", "vn", "vn"));

  Namespace ns;
  ns.Name = "vx";
  ns.Aliases = std::vector<std::string>{"v"};
  EXPECT_THAT(ns.NameAndAliases(), ElementsAre("vx", "v"));
}

}  // namespace
}  // namespace plugin
