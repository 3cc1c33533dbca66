#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/args.h"
#include "platform/cli/flag_set.h"
#include "platform/error.h"

namespace platform::cli {

class Command;

// A run or pre-run handler: the command being executed and its positional
// arguments.
using RunFunc = std::function<void(Command& cmd, const std::vector<std::string>& args)>;
// A text layout of a command (its usage or its help).
using LayoutFunc = std::function<std::string(Command& cmd)>;

// What a command is made of; the tree, the flags and the layouts are added
// through Command.
// Every member has a default, so designated initializers may name only what
// a command sets.
struct CommandInfo {
  std::string use{};  // The first word is the command's name.
  std::string short_text{};
  std::string long_text{};
  std::string example{};
  RunFunc run{};  // Without one the command only shows its help.
  // Runs before the run handler of this command and of its descendants; only
  // the one nearest to the executed command runs.
  RunFunc persistent_pre_run{};
  PositionalArgs args{};  // Empty: no check (the root rejects unknown words).
  bool hidden = false;
};

// A node of the command tree. Execute finds the command the words name,
// parses its flags and runs its handlers; mistakes are reported on standard
// error with the usage, and help goes to standard output.
class Command {
 public:
  explicit Command(CommandInfo info);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::string& use() const { return info_.use; }
  const std::string& short_text() const { return info_.short_text; }
  const std::string& long_text() const { return info_.long_text; }
  const std::string& example() const { return info_.example; }
  bool hidden() const { return info_.hidden; }
  bool Runnable() const { return static_cast<bool>(info_.run); }

  // The first word of the use line.
  std::string Name() const;
  // The same without a copy, valid while the command is unchanged.
  std::string_view NameView() const;
  // The names from the root down to this command, joined by blanks.
  std::string CommandPath() const;

  // Attaches `child` below this command and returns it.
  Command* AddCommand(std::unique_ptr<Command> child);
  Command* Parent() const { return parent_; }
  bool HasParent() const { return parent_ != nullptr; }
  Command& Root();
  bool HasSubCommands() const { return !children_.empty(); }
  // The children sorted by name.
  std::vector<Command*> Commands() const;
  // Listed and suggested: not hidden, not the framework's help subcommand,
  // and runnable or with an available child.
  bool IsAvailableCommand() const;
  bool HasAvailableSubCommands() const;
  // Width of the name column in a listing of this command and its siblings:
  // the longest sibling name, at least 11.
  int NamePadding() const;
  // The available children whose names are close to `typed` (edit distance
  // at most 2, ignoring case) or start with it, in the order they were added.
  std::vector<std::string> SuggestionsFor(std::string_view typed) const;

  // Every flag the command parses: local, own persistent and inherited.
  FlagSet& Flags();
  // Flags inherited by all descendants.
  FlagSet& PersistentFlags() { return persistent_flags_; }
  // The command's own local and persistent flags.
  FlagSet& LocalFlags();
  // Persistent flags of the ancestors that are not the command's own.
  FlagSet& InheritedFlags();
  bool HasAvailableLocalFlags() { return LocalFlags().HasAvailableFlags(); }
  bool HasAvailableInheritedFlags() { return InheritedFlags().HasAvailableFlags(); }
  // Demands the flag on execution. The name is looked up among Flags() as
  // they are now: before the first execution step these hold only the local
  // flags, so marking a persistent flag then has no effect (and returns the
  // lookup error).
  error MarkFlagRequired(std::string_view name);

  // Layouts; a command without its own takes its parent's.
  void SetUsageFunc(LayoutFunc layout) { usage_func_ = std::move(layout); }
  void SetHelpFunc(LayoutFunc layout) { help_func_ = std::move(layout); }
  std::string UsageString();
  std::string HelpString();
  // Prints the usage to standard error.
  void Usage();
  // Prints the help to standard output.
  void Help();
  // Adds the -h/--help flag unless the command has a "help" flag already.
  void InitDefaultHelpFlag();

  // Executes the tree from the root with the process arguments after the
  // first. Returns the error it reported (the exit status stays the caller's).
  error Execute();
  error ExecuteWithArgs(const std::vector<std::string>& args);

 private:
  struct Found {
    Command* command;
    std::vector<std::string> args;  // The words minus the command names.
  };

  Result<Found> Find(const std::vector<std::string>& args);
  Command* FindNext(std::string_view name) const;
  std::vector<std::string> StripFlags(const std::vector<std::string>& args);
  error LegacyArgs(const std::vector<std::string>& args) const;
  // Parses the flags and runs the handlers; true when help is to be shown.
  Result<bool> ExecuteFound(const std::vector<std::string>& args);
  error ValidateRequiredFlags();
  void MergePersistentFlags();
  void InitDefaultHelpCmd();
  LayoutFunc UsageFunc() const;
  LayoutFunc HelpFunc() const;

  CommandInfo info_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  Command* help_command_ = nullptr;  // The root's help subcommand, once added.
  FlagSet flags_;
  FlagSet persistent_flags_;
  FlagSet parents_persistent_flags_;
  FlagSet local_flags_;
  FlagSet inherited_flags_;
  bool help_ = false;  // Bound to the help flag.
  LayoutFunc usage_func_;
  LayoutFunc help_func_;
};

}  // namespace platform::cli
