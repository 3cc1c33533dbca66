/*
 * Checks trimming and padding with short examples, then the default layouts against complete
 * expected texts. The last test builds a small command tree, captures what --help prints for the
 * root, and asks a child for its usage directly.
 */
#include "platform/cli/layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cli/command.h"
#include "platform/stdio.h"

namespace platform::cli {
namespace {

// The nbsp row ends in U+00A0, U+3000 and U+200A, so spaces of two and three bytes must be
// decoded. In the broken row the blank goes, but the stray \x80 is no space and stops the
// trimming.
TEST(LayoutTest, TrimTrailingWhitespacesRemovesEveryKindOfSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text \t\n\r\v\f", "text"},
      {"  inner  space\n\n", "  inner  space"},
      {"nbsp\xc2\xa0\xe3\x80\x80\xe2\x80\x8a", "nbsp"},
      {"kept\xc3\xa9", "kept\xc3\xa9"},
      {"broken\x80 ", "broken\x80"},
      {" \n ", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TrimTrailingWhitespaces(in), want) << in;
}

TEST(LayoutTest, RpadCountsCharacters) {
  EXPECT_EQ(Rpad("create", 11), "create     ");
  // Ten characters in a field of eleven leave one blank; the long name below exceeds the width and
  // comes back whole, not cut.
  EXPECT_EQ(Rpad("region-set", 11), "region-set ");
  EXPECT_EQ(Rpad("\xc3\xa9t\xc3\xa9", 4), "\xc3\xa9t\xc3\xa9 ");
  EXPECT_EQ(Rpad("a-very-long-name", 11), "a-very-long-name");
}

// The framework's own layouts, seen through a root that sets none.
TEST(LayoutTest, DefaultLayoutsListAvailableChildrenAndFlags) {
  std::string instance, output;
  const RunFunc noop = [](Command&, const std::vector<std::string>&) {};
  Command root(CommandInfo{.use = "vx", .short_text = "Plug-in", .long_text = "The plug-in.  \n"});
  root.PersistentFlags().StringVar(&instance, "instance-id", "i", "", "Instance.");
  Command* list = root.AddCommand(std::make_unique<Command>(
      CommandInfo{.use = "list", .short_text = "List keys.", .example = "vx list", .run = noop}));
  list->Flags().StringVar(&output, "output", "o", "", "Output.");
  // Neither this hidden command nor the next one, which has nothing to run, may appear in the
  // expected list.
  root.AddCommand(std::make_unique<Command>(
      CommandInfo{.use = "secret", .short_text = "Hidden.", .run = noop, .hidden = true}));
  root.AddCommand(std::make_unique<Command>(CommandInfo{.use = "empty", .short_text = "Empty."}));

  CapturedStdio stdio;
  ASSERT_FALSE(root.ExecuteWithArgs({"--help"}));
  EXPECT_EQ(stdio.out(),
            "The plug-in.\n"
            "\n"
            "Usage:\n"
            "  vx [command]\n"
            "\n"
            "Available Commands:\n"
            "  help        Help about any command\n"
            "  list        List keys.\n"
            "\n"
            "Flags:\n"
            "  -h, --help                 help for vx\n"
            "  -i, --instance-id string   Instance.\n"
            "\n"
            "Use \"vx [command] --help\" for more information about a command.\n");

  // The instance-id flag that the root shows under Flags moves to Global Flags here, because the
  // child inherits it.
  EXPECT_EQ(list->UsageString(),
            "Usage:\n"
            "  vx list [flags]\n"
            "\n"
            "Examples:\n"
            "vx list\n"
            "\n"
            "Flags:\n"
            "  -o, --output string   Output.\n"
            "\n"
            "Global Flags:\n"
            "  -i, --instance-id string   Instance.\n");
}

}  // namespace
}  // namespace platform::cli
