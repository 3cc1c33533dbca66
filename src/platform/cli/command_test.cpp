/*
 * Runs whole command trees on lists of words and checks which handlers ran, what the flags stored
 * and what was printed. Most cases build a Tree, whose handlers log to `calls` and whose flags
 * write into its own fields, and then call its Execute, which captures both output streams and
 * returns the error text. Executing changes a tree: help entries are added and flag values stay
 * set, so cases that need a clean start build another Tree. The cases at the end query names,
 * paths, usage and argument validators without executing anything.
 */
#include "platform/cli/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cli/layout.h"
#include "platform/stdio.h"

namespace platform::cli {
namespace {

// A tree shaped like the plug-in's: a root with a persistent -i, ten
// children added in the plug-in's order, a locker group with a persistent
// pre-run and validated subcommands, and a policy group.
struct Tree {
  Tree() {
    root = std::make_unique<Command>(CommandInfo{
        .use = "vx command [arguments...] [command options]",
        .short_text = "Plug-in",
        .run = Record(),
        .persistent_pre_run = RecordPreRun("root"),
    });
    root->PersistentFlags().StringVar(&instance, "instance-id", "i", "", "Target an instance.");
    // Only the root gets a layout, and its descendants take it from their parents. The path in the
    // first line therefore shows which command was asked, and LocalFlags keeps the inherited -i
    // out of a subcommand's text.
    root->SetUsageFunc([](Command& cmd) {
      return "usage of " + cmd.CommandPath() + "\n" + cmd.LocalFlags().FlagUsages();
    });

    // The order of adding matters: suggestions follow it, so the word "r" has to yield rotate
    // before region-set.
    for (const char* name : {"create", "delete", "get", "wrap", "unwrap"}) Leaf(name);
    list = Leaf("list [command options]");
    list->PersistentFlags().StringVar(&output, "output", "o", "",
                                      "Used to designate the output as JSON");
    list->PersistentFlags().BoolVar(&crn, "crn", "c", false,
                                    "Used to designate that the output include the CRN");
    Leaf("rotate");

    // This group has no run handler, so on its own it shows help. For its subcommands its pre-run
    // is nearer than the root's and replaces it.
    Command* locker = root->AddCommand(std::make_unique<Command>(CommandInfo{
        .use = "locker COMMAND [options]",
        .short_text = "locker",
        .persistent_pre_run = RecordPreRun("locker"),
    }));
    Command* create = locker->AddCommand(
        std::make_unique<Command>(CommandInfo{.use = "create [options]", .run = Record()}));
    create->Flags().IntVar(&expiration, "expiration", "e", 600, "Seconds.");
    for (const char* use : {"get LOCKER_ID", "metadata LOCKER_ID"}) {
      locker->AddCommand(std::make_unique<Command>(
          CommandInfo{.use = use, .run = Record(), .args = ExactArgs(1)}));
    }

    Leaf("region-set ZEPHRA_CLOUD_REGION");
    Command* policy = Leaf("policy KEY_ID [command options]");
    policy->AddCommand(
        std::make_unique<Command>(CommandInfo{.use = "get KEY_ID", .run = Record()}));
    set_policy = policy->AddCommand(
        std::make_unique<Command>(CommandInfo{.use = "set KEY_ID", .run = Record()}));
    // The required-flags case relies on this flag being persistent: MarkFlagRequired cannot find
    // it before execution.
    set_policy->PersistentFlags().IntVar(&interval, "policy", "p", 1, "Months.");
  }

  Command* Leaf(const std::string& use) {
    return root->AddCommand(std::make_unique<Command>(CommandInfo{.use = use, .run = Record()}));
  }

  // Builds a handler that logs one line per run, such as "vx list <extra>"; the brackets make an
  // empty word visible as "<>". It captures `this`, so a Tree must stay at its address while its
  // commands can run.
  RunFunc Record() {
    return [this](Command& cmd, const std::vector<std::string>& args) {
      std::string call = cmd.CommandPath();
      for (const std::string& arg : args) call += " <" + arg + ">";
      calls.push_back(call);
    };
  }

  // `owner` is the command the pre-run was set on and `cmd` the executed one, so "pre-run of root
  // for list" tells the two apart. `owner` is captured by value because the handler runs long
  // after this call has returned.
  RunFunc RecordPreRun(const std::string& owner) {
    return [this, owner](Command& cmd, const std::vector<std::string>&) {
      calls.push_back("pre-run of " + owner + " for " + cmd.Name());
    };
  }

  // Executes the tree and returns the reported error's text.
  std::string Execute(const std::vector<std::string>& args) {
    // The capture has to exist before the tree runs, and its texts are copied into the fields
    // because it ends with this call. Success comes back as empty text.
    CapturedStdio stdio;
    error err = root->ExecuteWithArgs(args);
    out = stdio.out();
    err_text = stdio.err();
    return err.Error();
  }

  void ShowHelpAsPath() {
    root->SetHelpFunc([](Command& cmd) { return "help of " + cmd.CommandPath() + "\n"; });
  }

  // Owns the commands; `list` and `set_policy` only point into this tree.
  std::unique_ptr<Command> root;
  Command* list = nullptr;
  Command* set_policy = nullptr;
  std::string instance;
  std::string output;
  bool crn = false;
  int64_t expiration = 0;
  int64_t interval = 0;
  std::vector<std::string> calls;
  std::string out;
  std::string err_text;
};

TEST(ExecuteTest, WalksToTheNamedCommandSkippingFlags) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
    std::string instance;
    std::string output;
  };
  // Each row gives the words, the expected log, and the values of -i and -o. In "-ii" the second i
  // is the value of the first. A boolean takes no word, so in "--crn x" the x stays an argument.
  // After "--" the word list is an argument of the root, not a command. The walk ends at the first
  // word that names no child: "policy foo set" runs policy with both foo and set as arguments.
  const std::vector<Case> cases = {
      {{"list"}, {"pre-run of root for list", "vx list"}, "", ""},
      {{"-i", "x", "list", "-o", "json", "extra"},
       {"pre-run of root for list", "vx list <extra>"},
       "x",
       "json"},
      {{"--instance-id=x", "list"}, {"pre-run of root for list", "vx list"}, "x", ""},
      {{"-ii", "list"}, {"pre-run of root for list", "vx list"}, "i", ""},
      {{"list", "--crn", "x"}, {"pre-run of root for list", "vx list <x>"}, "", ""},
      // A flag before the only remaining word takes it, so the walk stops.
      {{"-i", "list"}, {"pre-run of root for vx", "vx"}, "list", ""},
      // The first occurrence of the name is dropped, even a flag's value.
      {{"-o", "list", "list"}, {"pre-run of root for list", "vx list"}, "", "list"},
      {{""}, {"pre-run of root for vx", "vx <>"}, "", ""},
      {{"--", "list"}, {"pre-run of root for vx", "vx <list>"}, "", ""},
      {{"policy", "set", "k"}, {"pre-run of root for set", "vx policy set <k>"}, "", ""},
      {{"policy", "foo", "set"}, {"pre-run of root for policy", "vx policy <foo> <set>"}, "", ""},
      {{"locker", "create", "x"}, {"pre-run of locker for create", "vx locker create <x>"}, "", ""},
  };
  for (const Case& c : cases) {
    // A fresh tree for each row, since logged calls and flag values would carry over to the next.
    Tree tree;
    const std::string line = ::testing::PrintToString(c.args);
    EXPECT_EQ(tree.Execute(c.args), "") << line << tree.err_text;
    EXPECT_EQ(tree.calls, c.calls) << line;
    EXPECT_EQ(tree.instance, c.instance) << line;
    EXPECT_EQ(tree.output, c.output) << line;
  }
}

TEST(ExecuteTest, UnknownCommandAtTheRootSuggestsCloseNames) {
  // "lst" is one insertion from list and two substitutions from get, so both qualify, and get
  // comes first because it was added first. "r" matches by prefix alone. "hlp" is one letter from
  // help, but the help subcommand is not suggested, so its block stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"lst", "\n\nDid you mean this?\n\tget\n\tlist\n"},
      {"r", "\n\nDid you mean this?\n\trotate\n\tregion-set\n"},
      {"crate", "\n\nDid you mean this?\n\tcreate\n"},
      {"LIST", "\n\nDid you mean this?\n\tlist\n"},
      // Names are lower-cased per character, not per byte: the Kelvin sign
      // is a k.
      {"loc\u212Aer", "\n\nDid you mean this?\n\tlocker\n"},
      {"LOC\u212AER", "\n\nDid you mean this?\n\tlocker\n"},
      {"hlp", ""},
      {"foo", ""},
  };
  for (const auto& [word, block] : cases) {
    Tree tree;
    const std::string text = "unknown command \"" + word + "\" for \"vx\"" + block;
    // The value of -i is skipped, so the word after it is the one reported as unknown. The message
    // ends with a hint to use --help in place of the full usage.
    EXPECT_EQ(tree.Execute({"-i", "x", word}), text);
    EXPECT_EQ(tree.err_text, "Error: " + text + "\nRun 'vx --help' for usage.\n");
    EXPECT_EQ(tree.out, "");
    EXPECT_TRUE(tree.calls.empty());
  }
  // A byte that is no UTF-8 lowers to U+FFFD, three bytes away from "t".
  EXPECT_TRUE(Tree().root->SuggestionsFor("lis\xff").empty());
  // Here the last character lowers to a one-byte k, and "lisk" is one substitution from "list".
  EXPECT_EQ(Tree().root->SuggestionsFor("lis\u212A"), std::vector<std::string>{"list"});
}

TEST(ExecuteTest, FlagErrorsPrintTheCommandsUsage) {
  // The flag stands before the only word, so the walk stays at the root, where --crn is not
  // defined. That is why the usage printed is the root's and not that of list.
  Tree tree;
  EXPECT_EQ(tree.Execute({"--crn", "list"}), "unknown flag: --crn");
  EXPECT_EQ(tree.err_text,
            "Error: unknown flag: --crn\n"
            "usage of vx\n"
            "  -h, --help                 help for vx\n"
            "  -i, --instance-id string   Target an instance.\n"
            "\n");
  EXPECT_EQ(tree.out, "");
  EXPECT_TRUE(tree.calls.empty());

  // The walk reaches set before the value fails to parse, so the usage is that of set and leaves
  // out the inherited -i. The error wraps the integer parser's own text.
  Tree bad_int;
  EXPECT_EQ(bad_int.Execute({"policy", "set", "-p", "x", "k"}),
            "invalid argument \"x\" for \"-p, --policy\" flag: strconv.ParseInt: parsing \"x\": "
            "invalid syntax");
  EXPECT_EQ(bad_int.err_text,
            "Error: invalid argument \"x\" for \"-p, --policy\" flag: strconv.ParseInt: parsing "
            "\"x\": invalid syntax\n"
            "usage of vx policy set\n"
            "  -h, --help         help for set\n"
            "  -p, --policy int   Months. (default 1)\n"
            "\n");
}

// All words are parsed before a help request is acted on, so an unknown flag after --help still
// wins and no help is printed.
TEST(ExecuteTest, FlagErrorBeatsHelp) {
  Tree tree;
  EXPECT_EQ(tree.Execute({"list", "--help", "--nope"}), "unknown flag: --nope");
  EXPECT_EQ(tree.out, "");
  EXPECT_TRUE(tree.calls.empty());
}

TEST(ExecuteTest, HelpFlagShowsHelpOfTheExecutedCommandOnly) {
  Tree tree;
  tree.ShowHelpAsPath();
  EXPECT_EQ(tree.Execute({"list", "-c", "--help"}), "");
  EXPECT_EQ(tree.out, "help of vx list\n");
  EXPECT_EQ(tree.err_text, "");
  EXPECT_TRUE(tree.calls.empty());
  // The help flag is added to the executed command, not to its ancestors.
  EXPECT_EQ(tree.root->LocalFlags().Lookup("help"), nullptr);

  // With the flag first, list is not reached as a command, so the help shown is the root's.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h", "list"}, std::vector<std::string>{"--help", "list"}}) {
    Tree root_help;
    root_help.ShowHelpAsPath();
    EXPECT_EQ(root_help.Execute(args), "");
    EXPECT_EQ(root_help.out, "help of vx\n");
  }
}

// The -h line depends on execution: the same listing is read before and after a run, and the flag
// appears only in the second. Flags from the root stay in the inherited listing.
TEST(ExecuteTest, ListingOfAnExecutedCommandGainsTheHelpLine) {
  Tree tree;
  EXPECT_EQ(tree.list->LocalFlags().FlagUsages(),
            "  -c, --crn             Used to designate that the output include the CRN\n"
            "  -o, --output string   Used to designate the output as JSON\n");

  tree.Execute({"list"});
  EXPECT_EQ(tree.list->LocalFlags().FlagUsages(),
            "  -c, --crn             Used to designate that the output include the CRN\n"
            "  -h, --help            help for list\n"
            "  -o, --output string   Used to designate the output as JSON\n");
  EXPECT_EQ(tree.list->InheritedFlags().FlagUsages(),
            "  -i, --instance-id string   Target an instance.\n");
  EXPECT_FALSE(tree.root->HasAvailableInheritedFlags());
}

// The group has a pre-run of its own, so the empty log shows that help is chosen before pre-runs
// are considered.
TEST(ExecuteTest, CommandWithoutRunHandlerShowsHelpAndSkipsPreRun) {
  Tree tree;
  tree.ShowHelpAsPath();
  EXPECT_EQ(tree.Execute({"locker"}), "");
  EXPECT_EQ(tree.out, "help of vx locker\n");
  EXPECT_TRUE(tree.calls.empty());
}

// A wrong number of arguments stops the command before the pre-run, so the log stays empty. With
// one argument the log holds the locker pre-run and the handler, and no pre-run of the root.
TEST(ExecuteTest, ValidatorRunsBeforeThePreRun) {
  Tree tree;
  EXPECT_EQ(tree.Execute({"locker", "get"}), "accepts 1 arg(s), received 0");
  EXPECT_EQ(tree.err_text,
            "Error: accepts 1 arg(s), received 0\n"
            "usage of vx locker get\n"
            "  -h, --help   help for get\n"
            "\n");
  EXPECT_TRUE(tree.calls.empty());

  Tree two;
  EXPECT_EQ(two.Execute({"locker", "metadata", "a", "b"}), "accepts 1 arg(s), received 2");

  Tree one;
  EXPECT_EQ(one.Execute({"locker", "get", "a"}), "");
  EXPECT_EQ(one.calls,
            (std::vector<std::string>{"pre-run of locker for get", "vx locker get <a>"}));
}

TEST(ExecuteTest, RequiredFlagsAreCheckedAfterThePreRun) {
  for (bool given : {false, true}) {
    Tree tree;
    // Persistent flags are not among the command's flags before execution,
    // so marking one does nothing.
    EXPECT_EQ(tree.set_policy->MarkFlagRequired("policy").Error(), "no such flag -policy");
    // The flags keep pointers to these strings, so they must live until Execute has returned.
    std::string zone, alpha;
    tree.set_policy->Flags().StringVar(&zone, "zone", "", "", "Zone.");
    tree.set_policy->Flags().StringVar(&alpha, "alpha", "", "", "Alpha.");
    // Marked in the order zone, alpha, while the error lists alpha first: the names are reported
    // sorted.
    ASSERT_FALSE(tree.set_policy->MarkFlagRequired("zone"));
    ASSERT_FALSE(tree.set_policy->MarkFlagRequired("alpha"));

    if (given) {
      // "--zone=" counts as set although its value is empty: what matters is that the flag was
      // given, not what it holds.
      EXPECT_EQ(tree.Execute({"policy", "set", "k", "--zone=", "--alpha", "x"}), "");
      EXPECT_EQ(tree.calls.back(), "vx policy set <k>");
    } else {
      EXPECT_EQ(tree.Execute({"policy", "set", "k"}),
                "required flag(s) \"alpha\", \"zone\" not set");
      // The pre-run is logged but the handler is not, which places the check between the two.
      EXPECT_EQ(tree.calls, std::vector<std::string>{"pre-run of root for set"});
    }
  }
}

// The help layout returns the usage text, so that text lands on standard output. Asking for help
// on list adds its -h line even though list itself is not executed.
TEST(ExecuteTest, HelpSubcommandShowsTheNamedCommandsHelp) {
  Tree tree;
  tree.root->SetHelpFunc([](Command& cmd) { return cmd.UsageString(); });
  EXPECT_EQ(tree.Execute({"help", "list"}), "");
  EXPECT_EQ(tree.out,
            "usage of vx list\n"
            "  -c, --crn             Used to designate that the output include the CRN\n"
            "  -h, --help            help for list\n"
            "  -o, --output string   Used to designate the output as JSON\n");
  EXPECT_EQ(tree.err_text, "");

  Tree bare;
  bare.ShowHelpAsPath();
  EXPECT_EQ(bare.Execute({"help"}), "");
  EXPECT_EQ(bare.out, "help of vx\n");
}

// An unknown topic is not an error for the caller: the returned text is empty and the message goes
// to standard error.
TEST(ExecuteTest, HelpSubcommandRejectsUnknownTopicsWithTheRootUsage) {
  Tree tree;
  EXPECT_EQ(tree.Execute({"help", "foo"}), "");
  EXPECT_EQ(tree.out, "");
  // The root was not executed, so its usage has no -h line.
  EXPECT_EQ(tree.err_text,
            "Unknown help topic [`foo`]\n"
            "usage of vx\n"
            "  -i, --instance-id string   Target an instance.\n");

  Tree two;
  // Topics are put in backquotes, except that one containing a backquote gets double quotes.
  two.Execute({"help", "foo", "b`r"});
  EXPECT_EQ(two.err_text.substr(0, two.err_text.find('\n')), "Unknown help topic [`foo` \"b`r\"]");
}

TEST(ExecuteTest, HelpSubcommandIsNeitherAvailableNorSuggested) {
  Tree tree;
  // The help subcommand joins the tree during an execution, so one has to happen before the
  // children are listed.
  tree.Execute({"list"});
  std::vector<std::string> names;
  for (Command* child : tree.root->Commands()) names.push_back(child->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"create", "delete", "get", "help", "list", "locker",
                                             "policy", "region-set", "rotate", "unwrap", "wrap"}));
  // Index 3 follows from the sorted names checked above: create, delete, get, help.
  Command* help = tree.root->Commands()[3];
  EXPECT_FALSE(help->IsAvailableCommand());
  EXPECT_TRUE(tree.list->IsAvailableCommand());
  EXPECT_EQ(help->use(), "help [command]");
  EXPECT_EQ(help->short_text(), "Help about any command");
  EXPECT_EQ(help->long_text(),
            "Help provides help for any command in the application.\n"
            "Simply type vx help [path to command] for full details.");
  EXPECT_TRUE(tree.root->SuggestionsFor("help").empty());
}

TEST(ExecuteTest, ExecuteReadsTheProcessArgumentsFromAnyCommand) {
  Tree tree;
  // The first word stands for the program and is skipped. Execute is called on a nested command,
  // yet the run starts at the root and reaches list.
  ProcessArgs() = {"vornix", "list", "-o", "json"};
  CapturedStdio stdio;
  EXPECT_FALSE(tree.set_policy->Execute());
  // The argument list is shared by the process, so it is emptied before other cases can read it.
  ProcessArgs().clear();
  EXPECT_EQ(tree.calls.back(), "vx list");
  EXPECT_EQ(tree.output, "json");
}

TEST(CommandTest, NamesAndPaths) {
  Command root(CommandInfo{.use = "vx command"});
  Command* policy = root.AddCommand(std::make_unique<Command>(CommandInfo{.use = "policy KEY_ID"}));
  Command* set = policy->AddCommand(std::make_unique<Command>(CommandInfo{.use = "set KEY_ID"}));
  Command* wide =
      root.AddCommand(std::make_unique<Command>(CommandInfo{.use = "a-very-long-name"}));
  EXPECT_EQ(set->Name(), "set");
  EXPECT_EQ(set->CommandPath(), "vx policy set");
  EXPECT_EQ(&set->Root(), &root);
  // `set` has no siblings and a three-letter name, so the minimum of 11 applies. Below the root
  // the longest name has 16 letters and sets the width for both children, although neither is
  // available.
  EXPECT_EQ(set->NamePadding(), 11);
  EXPECT_EQ(policy->NamePadding(), 16);
  EXPECT_EQ(wide->NamePadding(), 16);
  EXPECT_EQ(root.NamePadding(), 11);
  // Neither runs nor has a runnable child.
  EXPECT_FALSE(policy->IsAvailableCommand());
  EXPECT_FALSE(root.HasAvailableSubCommands());
}

// Printing the usage directly, without executing, leaves the help flag out. The persistent flag
// counts as local to the command that defines it.
TEST(CommandTest, FreshCommandUsageHasNoHelpFlag) {
  std::string output;
  Command list(CommandInfo{.use = "list [command options]",
                           .short_text = "list",
                           .run = [](Command&, const std::vector<std::string>&) {}});
  list.PersistentFlags().StringVar(&output, "output", "o", "", "Out.");
  list.SetUsageFunc(
      [](Command& cmd) { return cmd.CommandPath() + "\n" + cmd.LocalFlags().FlagUsages(); });
  CapturedStdio stdio;
  list.Usage();
  EXPECT_EQ(stdio.err(), "list\n  -o, --output string   Out.\n");
  EXPECT_EQ(stdio.out(), "");
}

// An error converts to true when set, so EXPECT_FALSE means the arguments were accepted. The
// bounds are inclusive: two words pass a minimum of 2, a maximum of 2 and the range 1 to 2.
TEST(ArgsTest, ValidatorTexts) {
  Command cmd(CommandInfo{.use = "vx"});
  const std::vector<std::string> none, two = {"a", "b"};
  EXPECT_FALSE(ExactArgs(2)(cmd, two));
  EXPECT_EQ(ExactArgs(1)(cmd, two).Error(), "accepts 1 arg(s), received 2");
  EXPECT_EQ(MinimumNArgs(3)(cmd, two).Error(), "requires at least 3 arg(s), only received 2");
  EXPECT_FALSE(MinimumNArgs(2)(cmd, two));
  EXPECT_EQ(MaximumNArgs(1)(cmd, two).Error(), "accepts at most 1 arg(s), received 2");
  EXPECT_FALSE(MaximumNArgs(2)(cmd, two));
  EXPECT_EQ(RangeArgs(3, 4)(cmd, two).Error(), "accepts between 3 and 4 arg(s), received 2");
  EXPECT_FALSE(RangeArgs(1, 2)(cmd, two));
  // NoArgs is itself the validator, not a function that builds one, and it names only the first
  // surplus word.
  EXPECT_EQ(NoArgs(cmd, two).Error(), "unknown command \"a\" for \"vx\"");
  EXPECT_FALSE(NoArgs(cmd, none));
}

}  // namespace
}  // namespace platform::cli
