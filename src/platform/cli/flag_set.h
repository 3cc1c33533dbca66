#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/flag.h"
#include "platform/error.h"

namespace platform::cli {

// A set of flags bound to caller variables, with the command-line parser and
// the sorted listing. Defining a flag sets its variable to the default;
// defining a name or one-letter form twice is a programming error that ends
// the process.
class FlagSet {
 public:
  // `shorthand` is one letter or empty.
  void StringVar(std::string* target, std::string name, std::string shorthand, std::string value,
                 std::string usage);
  void BoolVar(bool* target, std::string name, std::string shorthand, bool value,
               std::string usage);
  void IntVar(int64_t* target, std::string name, std::string shorthand, int64_t value,
              std::string usage);

  // The flag with that long name, or nullptr.
  Flag* Lookup(std::string_view name) const;
  // The flag with that one-letter form, or nullptr.
  Flag* ShorthandLookup(char letter) const;
  // Keeps the flag out of listings; it still parses.
  error MarkHidden(std::string_view name);

  // Parses flags anywhere among `arguments` (up to a "--") into their
  // variables and keeps the other words for Args(). Stops at the first error.
  error Parse(const std::vector<std::string>& arguments);
  // The positional words of the last Parse, in order.
  const std::vector<std::string>& Args() const { return args_; }

  // The listing: one line per visible flag sorted by name, help texts in one
  // column, non-zero defaults appended.
  std::string FlagUsages() const;
  bool HasFlags() const { return !formal_.empty(); }
  bool HasAvailableFlags() const;

  // Adds the flags of `other` whose names are not here yet; both sets then
  // share them.
  void AddFlagSet(const FlagSet& other);
  void AddFlag(std::shared_ptr<Flag> flag);
  // All flags, sorted by name.
  std::vector<std::shared_ptr<Flag>> Sorted() const;

 private:
  void Define(std::unique_ptr<Value> value, std::string name, std::string shorthand,
              std::string usage);
  error Set(Flag& flag, const std::string& value);
  error ParseLong(const std::string& word, std::vector<std::string>::const_iterator* next,
                  std::vector<std::string>::const_iterator end);
  error ParseShort(const std::string& word, std::vector<std::string>::const_iterator* next,
                   std::vector<std::string>::const_iterator end);

  std::map<std::string, std::shared_ptr<Flag>, std::less<>> formal_;
  std::map<char, Flag*> shorthands_;
  std::vector<std::string> args_;
};

}  // namespace platform::cli
