/*
 * Pins the exact usage and help text of the layouts, the stream each goes to and the exit status.
 * RootTest builds a small tree of sample commands with the real layout functions, so its expected
 * strings do not change when the plug-in gains a command. The VxRootTest cases then check the real
 * root for its wiring only. Output is read through CapturedStdio, which has to exist before the
 * command runs.
 */
#include "cmd/root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/stdio.h"
#include "plugin/mock_plugin_context.h"

namespace cmd {
namespace {

using platform::cli::Command;
using platform::cli::CommandInfo;

// Ends without a line break, so each test can add what follows: the end of the text or the hint
// about subcommands.
const char kGlobalOptions[] =
    "GLOBAL OPTIONS:\n"
    "  -i, --instance-id string   Target a Vornix service instance. You can use this flag "
    "instead of an environment variable.";

// A runnable subcommand shaped like the plug-in's own.
std::unique_ptr<Command> Sample(std::string* output, std::vector<std::string>* seen) {
  // The long text ends in spaces and a line break on purpose: the NAME line must trim them, while
  // the root's listing must keep them. The handler stores its arguments through a raw pointer, so
  // `seen` must outlive the command.
  auto cmd = std::make_unique<Command>(CommandInfo{
      .use = "sample ARG [command options]",
      .short_text = "sample",
      .long_text = "Long sample text.  \n",
      .example = "vidudizizir vx sample x",
      .run = [seen](Command&, const std::vector<std::string>& args) { *seen = args; },
  });
  cmd->SetUsageFunc(SubcommandUsage);
  cmd->SetHelpFunc(HelpLayout);
  cmd->Flags().StringVar(output, "output", "o", "", "Output format");
  return cmd;
}

// A command that only groups others, as the locker and policy commands do.
std::unique_ptr<Command> Group() {
  // With no run handler the group is not runnable, which leaves its USAGE section empty and makes
  // a bare call show help.
  auto group = std::make_unique<Command>(CommandInfo{
      .use = "group COMMAND [options]", .short_text = "group", .long_text = "Group commands."});
  group->SetUsageFunc(SubcommandUsage);
  group->SetHelpFunc(HelpLayout);
  // Added in reverse so that the expected alpha-before-beta listing proves the sorting.
  for (const char* name : {"beta", "alpha"}) {
    // The children set no layout functions; what they print must come from the group.
    group->AddCommand(std::make_unique<Command>(CommandInfo{
        .use = std::string(name) + " ID",
        .short_text = std::string(name) + " short",
        .long_text = std::string(name) + " long",
        .example = "vidudizizir vx " + std::string(name) + " $ID",
        .run = [](Command&, const std::vector<std::string>&) {},
    }));
  }
  return group;
}

// A root with the real root's layouts and flag, holding sample subcommands
// instead of the plug-in's own, so the layouts show independent of them.
class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The instance ID is a global that outlives each test, so a value set by one would leak into
    // the next.
    vxInstanceID.clear();
    root_ = std::make_unique<Command>(CommandInfo{
        .use = "vx command [arguments...] [command options]",
        .short_text = "Plug-in for the Zephra Vornix service",
        .long_text = "Plug-in for the Zephra Vornix service",
        .run =
            [](Command& cmd, const std::vector<std::string>& args) {
              // Unlike the real root, this handler does not call Exit, so Execute reports 0
              // because no exit was requested.
              if (args.empty()) cmd.Usage();
            },
    });
    root_->SetUsageFunc(RootUsage);
    root_->SetHelpFunc(HelpLayout);
    root_->PersistentFlags().StringVar(&vxInstanceID, "instance-id", "i", "",
                                       "Target a service instance for the Zephra Vornix plug-in. "
                                       "You can use this flag instead of an environment variable.");
    root_->AddCommand(Sample(&output_, &seen_));
    root_->AddCommand(Group());
    root_->AddCommand(std::make_unique<Command>(
        CommandInfo{.use = "region-set REGION",
                    .short_text = "region-set",
                    .long_text = "Target a region.",
                    .run = [](Command&, const std::vector<std::string>&) {}}));
    // Must not appear in the expected root usage, which covers the filter on available commands.
    root_->AddCommand(std::make_unique<Command>(
        CommandInfo{.use = "secret",
                    .short_text = "secret",
                    .long_text = "Hidden.",
                    .run = [](Command&, const std::vector<std::string>&) {},
                    .hidden = true}));
  }

  // Executes the tree on `args` (after the namespace word) and returns the
  // exit status it asked for, 0 when none.
  int Execute(std::vector<std::string> args) {
    // The error returned by ExecuteWithArgs is dropped here, so a test that needs it calls the
    // root directly.
    return platform::RunUntilExit([&] { root_->ExecuteWithArgs(args); });
  }

  std::unique_ptr<Command> root_;
  // Written through pointers handed to Sample in SetUp: the parsed -o value, and below it the
  // arguments its handler received. An empty seen_ therefore shows that the handler did not run.
  std::string output_;
  std::vector<std::string> seen_;
};

// Names are padded so that the texts start in one column: \"region-set\" is followed by two spaces
// and \"group\" by seven, twelve characters each. The two blank lines after the sample entry are
// its own line break plus the separator's two.
const char kRootUsage[] =
    "NAME:\n"
    "  vidudizizir vx - Plug-in for the Zephra Vornix service\n"
    "\n"
    "USAGE:\n"
    "  vidudizizir vx command [arguments...] [command options]\n"
    "\n"
    "COMMANDS:\n"
    "  group       Group commands.\n"
    "  region-set  Target a region.\n"
    "  sample      Long sample text.  \n"
    "\n"
    "\n"
    "Use \"vidudizizir vx [command] --help\" for more information about a command.\n"
    "\n"
    "OPTIONS:\n"
    "  -h, --help                 help for vx\n"
    "  -i, --instance-id string   Target a service instance for the Zephra Vornix plug-in. You "
    "can use this flag instead of an environment variable.\n"
    "\n"
    "ENVIRONMENT VARIABLES:\n"
    "  VX_INSTANCE_ID=vx_instance_id\t\t\tThe Vornix instance ID to target for operations.\n"
    "\n";

// Usage printed by the handler itself goes to standard error, with standard output left empty.
TEST_F(RootTest, BareNamespacePrintsRootUsageOnStandardError) {
  platform::CapturedStdio stdio;
  EXPECT_EQ(Execute({}), 0);
  EXPECT_EQ(stdio.err(), kRootUsage);
  EXPECT_EQ(stdio.out(), "");
}

TEST_F(RootTest, HelpPrintsTheSameOnStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    // A new capture for each spelling keeps the first run's text out of the second comparison.
    platform::CapturedStdio stdio;
    EXPECT_EQ(Execute({flag}), 0);
    EXPECT_EQ(stdio.out(), kRootUsage) << flag;
    EXPECT_EQ(stdio.err(), "");
  }
}

TEST_F(RootTest, SubcommandRunsWithInstanceFlag) {
  platform::CapturedStdio stdio;
  // The flags stand on both sides of the argument: the inherited -i fills the global, -o the local
  // string, and only \"k1\" may remain for the handler.
  EXPECT_EQ(Execute({"sample", "-i", "inst", "k1", "-o", "json"}), 0);
  EXPECT_EQ(vxInstanceID, "inst");
  EXPECT_EQ(output_, "json");
  EXPECT_EQ(seen_, std::vector<std::string>{"k1"});
  EXPECT_EQ(stdio.out() + stdio.err(), "");
}

// The local -o and -h are listed under OPTIONS, while the inherited instance flag appears only in
// the fixed global line. Asking for help must not run the command, hence the check on seen_.
TEST_F(RootTest, SubcommandHelp) {
  platform::CapturedStdio stdio;
  EXPECT_EQ(Execute({"sample", "--help"}), 0);
  EXPECT_EQ(stdio.out(),
            "NAME:\n"
            "  vidudizizir vx sample - Long sample text.\n"
            "\n"
            "USAGE:\n"
            "  vidudizizir vx sample ARG [command options]\n"
            "\n"
            "EXAMPLE:\n"
            "  vidudizizir vx sample x\n"
            "\n"
            "OPTIONS:\n"
            "  -h, --help            help for sample\n"
            "  -o, --output string   Output format\n"
            "\n" +
                std::string(kGlobalOptions) + "\n\n");
  EXPECT_TRUE(seen_.empty());
}

// Help for a command that cannot run is requested output, so it goes to standard output with
// status 0. The closing hint starts at \"vx group\", which is the command path without the program
// name.
TEST_F(RootTest, GroupWithoutSubcommandShowsItsHelp) {
  platform::CapturedStdio stdio;
  EXPECT_EQ(Execute({"group"}), 0);
  EXPECT_EQ(stdio.out(),
            "NAME:\n"
            "  vidudizizir vx group - Group commands.\n"
            "\n"
            "USAGE:\n"
            "\n"
            "Available Commands:\n"
            "  alpha       alpha short\n"
            "  beta        beta short\n"
            "\n"
            "OPTIONS:\n"
            "  -h, --help   help for group\n"
            "\n" +
                std::string(kGlobalOptions) +
                "\n"
                "\n"
                "Use \"vx group [command] --help\" for more information about a command.\n"
                "\n");
}

// The NAME line reads \"alpha short - alpha long\" because the layout prints the short text where
// a name would stand.
TEST_F(RootTest, GroupChildTakesTheGroupLayout) {
  platform::CapturedStdio stdio;
  EXPECT_EQ(Execute({"group", "alpha", "-h"}), 0);
  EXPECT_EQ(stdio.out(),
            "NAME:\n"
            "  vidudizizir vx alpha short - alpha long\n"
            "\n"
            "USAGE:\n"
            "  vidudizizir vx alpha ID\n"
            "\n"
            "EXAMPLE:\n"
            "  vidudizizir vx alpha $ID\n"
            "\n"
            "OPTIONS:\n"
            "  -h, --help   help for alpha\n"
            "\n" +
                std::string(kGlobalOptions) + "\n\n");
}

// The usage is taken without executing anything, and the help flag is only added on execution, so
// -o is the sole option. The global line is still there although no root exists, since
// SubcommandUsage writes it as fixed text.
TEST_F(RootTest, FreshCommandUsageHasNoHelpFlag) {
  std::string output;
  std::vector<std::string> seen;
  auto fresh = Sample(&output, &seen);
  EXPECT_EQ(fresh->UsageString(),
            "NAME:\n"
            "  vidudizizir vx sample - Long sample text.\n"
            "\n"
            "USAGE:\n"
            "  vidudizizir vx sample ARG [command options]\n"
            "\n"
            "EXAMPLE:\n"
            "  vidudizizir vx sample x\n"
            "\n"
            "OPTIONS:\n"
            "  -o, --output string   Output format\n"
            "\n" +
                std::string(kGlobalOptions) + "\n\n");
}

// Two swapped letters are close enough for the suggestion of \"sample\", but the command must not
// be run in its place.
TEST_F(RootTest, UnknownWordRunsNothing) {
  platform::CapturedStdio stdio;
  // The tree reports the error; the plug-in's Run turns it into status 1.
  EXPECT_TRUE(root_->ExecuteWithArgs({"sampel"}));
  EXPECT_EQ(stdio.err(),
            "Error: unknown command \"sampel\" for \"vx\"\n"
            "\n"
            "Did you mean this?\n"
            "\tsample\n"
            "\n"
            "Run 'vx --help' for usage.\n");
  EXPECT_EQ(stdio.out(), "");
  EXPECT_TRUE(seen_.empty());
}

// The plug-in's own root: bare, it prints its usage on standard error and
// ends with status 0; with --help the same text goes to standard output.
TEST(VxRootTest, BareRootPrintsItsUsageAndEnds) {
  plugin::MockPluginContext context;
  platform::CapturedStdio bare;
  // The root is a temporary inside the lambda, so nothing parsed here carries over to the help run
  // below.
  EXPECT_EQ(platform::RunUntilExit([&] { VxRoot(context)->ExecuteWithArgs({}); }), 0);
  EXPECT_EQ(bare.out(), "");
  // Only the beginning is compared, because the rest depends on the real subcommands and their
  // texts.
  EXPECT_THAT(bare.err(), ::testing::StartsWith("NAME:\n  vidudizizir vx - Plug-in for the "
                                                "Zephra Vornix service\n\nUSAGE:\n"));

  // The first capture stays open, so the two nest; its text is still needed as the expected value
  // of the help run.
  platform::CapturedStdio help;
  EXPECT_EQ(platform::RunUntilExit([&] { VxRoot(context)->ExecuteWithArgs({"--help"}); }), 0);
  EXPECT_EQ(help.out(), bare.err());
  EXPECT_EQ(help.err(), "");
}

TEST(VxRootTest, InstanceFlagIsInheritedBySubcommands) {
  plugin::MockPluginContext context;
  auto root = VxRoot(context);
  const platform::cli::Flag* flag = root->PersistentFlags().Lookup("instance-id");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->shorthand, "i");
  EXPECT_EQ(flag->def_value, "");
  // Walking the real list covers a newly attached subcommand without a change to the test, and the
  // name in the message tells which one failed.
  for (Command* sub : root->Commands()) {
    EXPECT_NE(sub->InheritedFlags().Lookup("instance-id"), nullptr) << sub->Name();
  }
}

}  // namespace
}  // namespace cmd
