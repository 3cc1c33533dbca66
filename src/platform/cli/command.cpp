/*
 * Runs a command line against a tree of commands. Execution starts at the root: Find follows the
 * words down to a command, then ExecuteFound parses that command's flags, checks its arguments and
 * calls its handler. Failures of either step are printed to Stderr and returned to the caller.
 * Parents own their children, which point back to them, and persistent flags of ancestors are
 * merged into a command only when its flags are needed.
 */
#include "platform/cli/command.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>
#include <utility>

#include "platform/cli/explorer.h"
#include "platform/cli/layout.h"
#include "platform/stdio.h"
#include "platform/strconv.h"
#include "platform/unicode.h"

namespace platform::cli {
namespace {

constexpr int kMinNamePadding = 11;
constexpr size_t kSuggestionDistance = 2;

// Edit distance over bytes: insert, delete and substitute cost 1.
size_t Levenshtein(std::string_view a, std::string_view b) {
  // One row of the table is enough: row[j] is the distance from the part of a read so far to the
  // first j bytes of b, and diagonal saves the previous row's value before it is overwritten.
  // "hlep" against "help" gives 2.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Command::Command(CommandInfo info) : info_(std::move(info)) {}

std::string Command::Name() const { return std::string(NameView()); }

// The name is the text of use before its first space, so "help [command]" gives "help"; without a
// space it is the whole text. The view points into info_.use and must not outlive it.
std::string_view Command::NameView() const {
  std::string_view use = info_.use;
  return use.substr(0, use.find(' '));
}

std::string Command::CommandPath() const {
  return parent_ != nullptr ? parent_->CommandPath() + " " + Name() : Name();
}

// The parent takes ownership. The returned pointer stays valid when children_ grows or is
// reordered, since only the unique_ptrs move; help_command_ depends on this.
Command* Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

Command& Command::Root() { return parent_ != nullptr ? parent_->Root() : *this; }

// Sorts a separate list of pointers, leaving children_ in its own order; children with equal names
// keep that order.
std::vector<Command*> Command::Commands() const {
  std::vector<Command*> sorted;
  for (const auto& child : children_) sorted.push_back(child.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command* a, const Command* b) { return a->NameView() < b->NameView(); });
  return sorted;
}

// A command that is not runnable itself still counts when some command below it is available. The
// generated help command is left out, so it alone does not make its parent look like a group.
bool Command::IsAvailableCommand() const {
  if (info_.hidden) return false;
  if (parent_ != nullptr && parent_->help_command_ == this) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAvailableCommand(); });
}

// The widest name among the parent's children, this command and hidden ones included, but at least
// 11: a widest name of 6 bytes gives 11, one of 14 gives 14.
int Command::NamePadding() const {
  size_t widest = 0;
  if (parent_ != nullptr) {
    for (const auto& sibling : parent_->children_)
      widest = std::max(widest, sibling->NameView().size());
  }
  return std::max(kMinNamePadding, static_cast<int>(widest));
}

// Matching ignores case, but names are returned as spelled. A name qualifies within two edits, as
// "help" does for "hlep", or when the typed text is its prefix, however much longer the name is.
std::vector<std::string> Command::SuggestionsFor(std::string_view typed) const {
  const std::string lower_typed = unicode::ToLower(typed);
  std::vector<std::string> suggestions;
  for (const auto& child : children_) {
    if (!child->IsAvailableCommand()) continue;
    std::string name = child->Name();
    const std::string lower_name = unicode::ToLower(name);
    if (Levenshtein(lower_typed, lower_name) <= kSuggestionDistance ||
        StartsWith(lower_name, lower_typed)) {
      suggestions.push_back(std::move(name));
    }
  }
  return suggestions;
}

FlagSet& Command::Flags() { return flags_; }

// Ancestors are walked from the nearest up to the root, and the command's own persistent flags go
// in before the inherited ones. Callers repeat the merge before relying on flags_, which picks up
// flags defined on an ancestor in the meantime.
void Command::MergePersistentFlags() {
  for (Command* p = parent_; p != nullptr; p = p->parent_) {
    parents_persistent_flags_.AddFlagSet(p->persistent_flags_);
  }
  flags_.AddFlagSet(persistent_flags_);
  flags_.AddFlagSet(parents_persistent_flags_);
}

// After the merge flags_ also holds ancestors' persistent flags, so names found among those are
// filtered out here. The set is kept between calls and only gains flags that it lacks.
FlagSet& Command::LocalFlags() {
  MergePersistentFlags();
  for (const FlagSet* set : {&flags_, &persistent_flags_}) {
    for (const auto& flag : set->Sorted()) {
      if (local_flags_.Lookup(flag->name) == nullptr &&
          parents_persistent_flags_.Lookup(flag->name) == nullptr) {
        local_flags_.AddFlag(flag);
      }
    }
  }
  return local_flags_;
}

// LocalFlags must come first: its merge fills parents_persistent_flags_, which the loop reads.
FlagSet& Command::InheritedFlags() {
  FlagSet& local = LocalFlags();
  for (const auto& flag : parents_persistent_flags_.Sorted()) {
    if (inherited_flags_.Lookup(flag->name) == nullptr && local.Lookup(flag->name) == nullptr) {
      inherited_flags_.AddFlag(flag);
    }
  }
  return inherited_flags_;
}

// Looks in flags_ without merging first, so a persistent flag that has not been merged yet is
// reported as missing.
error Command::MarkFlagRequired(std::string_view name) {
  Flag* flag = flags_.Lookup(name);
  if (flag == nullptr) return error::New("no such flag -" + std::string(name));
  flag->required = true;
  return nullptr;
}

error Command::ValidateRequiredFlags() {
  std::string missing;
  for (const auto& flag : flags_.Sorted()) {
    if (!flag->required || flag->changed) continue;
    // The separator closes one quote and opens the next, so missing flags a and b read "a", "b" in
    // the message.
    missing += (missing.empty() ? "" : "\", \"") + flag->name;
  }
  if (missing.empty()) return nullptr;
  return error::New("required flag(s) \"" + missing + "\" not set");
}

// The nearest command with its own function decides, going up to the root before the default
// applies. UsageString still passes the command it was called on, not the one that supplied the
// function.
LayoutFunc Command::UsageFunc() const {
  if (usage_func_) return usage_func_;
  if (parent_ != nullptr) return parent_->UsageFunc();
  return DefaultUsage;
}

LayoutFunc Command::HelpFunc() const {
  if (help_func_) return help_func_;
  if (parent_ != nullptr) return parent_->HelpFunc();
  return DefaultHelp;
}

std::string Command::UsageString() { return UsageFunc()(*this); }

std::string Command::HelpString() { return HelpFunc()(*this); }

void Command::Usage() { Stderr() << UsageString(); }

void Command::Help() { Stdout() << HelpString(); }

// Merging first lets a "help" flag defined here or inherited take precedence over the default. A
// repeated call finds the flag already present and does nothing.
void Command::InitDefaultHelpFlag() {
  MergePersistentFlags();
  if (flags_.Lookup("help") != nullptr) return;
  const std::string name = Name();
  flags_.BoolVar(&help_, "help", "h", false,
                 "help for " + (name.empty() ? std::string("this command") : name));
}

void Command::InitDefaultHelpCmd() {
  if (children_.empty()) return;
  if (help_command_ != nullptr) {
    // Re-added last on every execution, after any child attached since.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [this](const auto& child) { return child.get() == help_command_; });
    // Moves the help command to the end and keeps the others in order: {help, a, b} becomes {a, b,
    // help}.
    std::rotate(it, it + 1, children_.end());
    return;
  }
  CommandInfo help;
  help.use = "help [command]";
  help.short_text = "Help about any command";
  help.long_text = "Help provides help for any command in the application.\nSimply type " + Name() +
                   " help [path to command] for full details.";
  help.run = [](Command& cmd, const std::vector<std::string>& args) {
    Command& root = cmd.Root();
    auto [found, err] = root.Find(args);
    if (err) {
      std::string topics;
      for (const std::string& arg : args)
        topics += (topics.empty() ? "" : " ") + QuoteBackquoted(arg);
      Stderr() << "Unknown help topic [" << topics << "]\n";
      root.Usage();
      return;
    }
    // The command found is only described, not executed, so ExecuteFound has not added its help
    // flag; it is added here before the text is built.
    found.command->InitDefaultHelpFlag();
    found.command->Help();
  };
  help_command_ = AddCommand(std::make_unique<Command>(std::move(help)));
}

// Keeps the words that could name a subcommand. With a value flag --name and a boolean -v,
// {"--name", "x", "get", "-v"} gives {"get"}. Words such as "--name=x" or "-ab" are dropped alone,
// without consuming the next word.
std::vector<std::string> Command::StripFlags(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  if (args.empty()) return words;
  MergePersistentFlags();
  // Without knowing which flags take a value beyond this command's own, an
  // unknown flag is taken to consume the next word.
  for (size_t i = 0; i < args.size();) {
    const std::string& word = args[i++];
    if (word == "--") break;
    const bool no_equals = word.find('=') == std::string::npos;
    const Flag* flag = nullptr;
    bool is_flag_word = false;
    if (StartsWith(word, "--") && no_equals) {
      flag = flags_.Lookup(std::string_view(word).substr(2));
      is_flag_word = true;
    } else if (word.size() == 2 && word[0] == '-' && no_equals) {
      flag = flags_.ShorthandLookup(word[1]);
      is_flag_word = true;
    }
    if (is_flag_word && (flag == nullptr || !flag->IsBool())) {
      // At most one word is left and it would be the flag's value, so no subcommand name can
      // follow.
      if (args.size() - i <= 1) break;
      ++i;
      continue;
    }
    if (!word.empty() && word[0] != '-') words.push_back(word);
  }
  return words;
}

Command* Command::FindNext(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->NameView() == name) return child.get();
  }
  return nullptr;
}

error Command::LegacyArgs(const std::vector<std::string>& args) const {
  // Below the root, leftover words are the command's arguments.
  if (children_.empty() || parent_ != nullptr || args.empty()) return nullptr;
  std::string suggestions;
  for (const std::string& name : SuggestionsFor(args[0])) suggestions += "\t" + name + "\n";
  if (!suggestions.empty()) suggestions = "\n\nDid you mean this?\n" + suggestions;
  return error::New("unknown command " + Quote(args[0]) + " for " + Quote(CommandPath()) +
                    suggestions);
}

// Each round strips flags by what the current command knows and descends if the first remaining
// word names a child. Only that name is removed, so flags typed before it reach the final command:
// with a boolean -v, {"-v", "remote", "add", "x"} ends at add with {"-v", "x"}.
Result<Command::Found> Command::Find(const std::vector<std::string>& args) {
  Found found{this, args};
  for (;;) {
    const std::vector<std::string> words = found.command->StripFlags(found.args);
    if (words.empty()) break;
    Command* next = found.command->FindNext(words[0]);
    if (next == nullptr) break;
    found.args.erase(std::find(found.args.begin(), found.args.end(), words[0]));
    found.command = next;
  }
  Command& cmd = *found.command;
  // A command with its own argument check is left to ExecuteFound, which runs it after the flags
  // are parsed.
  if (cmd.info_.args) return {std::move(found), nullptr};
  error err = cmd.LegacyArgs(cmd.StripFlags(found.args));
  // The command reached is returned even with an error, because ExecuteWithArgs names its path in
  // the message.
  return {std::move(found), err};
}

// A true result tells the caller to print help and means that no handler ran. Help is decided
// before the argument and required-flag checks, so asking for it works without satisfying them.
Result<bool> Command::ExecuteFound(const std::vector<std::string>& args) {
  InitDefaultHelpFlag();
  if (error err = flags_.Parse(args)) return {false, err};
  const Flag* help = flags_.Lookup("help");
  // The type is checked because a command may define its own "help" flag that is not boolean. The
  // lookup cannot fail after InitDefaultHelpFlag.
  const bool help_asked = help->IsBool() && help->value->String() == "true";
  if (help_asked || !Runnable()) return {true, nullptr};

  const std::vector<std::string> positional = flags_.Args();
  if (info_.args) {
    if (error err = info_.args(*this, positional)) return {false, err};
  }
  // Only the nearest hook runs, starting with the command itself, and it receives the executed
  // command rather than its owner. It runs before required flags are checked, so it must not
  // assume they are set.
  for (Command* p = this; p != nullptr; p = p->parent_) {
    if (p->info_.persistent_pre_run) {
      p->info_.persistent_pre_run(*this, positional);
      break;
    }
  }
  if (error err = ValidateRequiredFlags()) return {false, err};
  info_.run(*this, positional);
  return {false, nullptr};
}

error Command::Execute() {
  const std::vector<std::string>& process_args = ProcessArgs();
  // The first process argument is the program name and is skipped; an empty list has nothing to
  // skip.
  if (process_args.empty()) return ExecuteWithArgs({});
  return ExecuteWithArgs({process_args.begin() + 1, process_args.end()});
}

error Command::ExecuteWithArgs(const std::vector<std::string>& args) {
  // Called on a subcommand, this still starts at the root, so args must spell the path from there.
  if (parent_ != nullptr) return Root().ExecuteWithArgs(args);
  if (StartedByExplorer()) {
    // The console Explorer opened closes with the program: leave the text
    // on screen a moment.
    Stderr() << "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n"
             << std::flush;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    platform::Exit(1);
  }
  // Must precede Find, or the word "help" would not resolve to a command.
  InitDefaultHelpCmd();

  auto [found, err] = Find(args);
  if (err) {
    Stderr() << "Error: " << err.Error() << "\n"
             << "Run '" << found.command->CommandPath() << " --help' for usage.\n";
    return err;
  }
  Command& cmd = *found.command;
  auto [help, exec_err] = cmd.ExecuteFound(found.args);
  if (exec_err) {
    Stderr() << "Error: " << exec_err.Error() << "\n" << cmd.UsageString() << "\n";
    return exec_err;
  }
  if (help) cmd.Help();
  return nullptr;
}

}  // namespace platform::cli
