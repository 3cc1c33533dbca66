#include "platform/cli/flag_set.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "platform/printable.h"
#include "platform/stdio.h"
#include "platform/strconv.h"

namespace platform::cli {
namespace {

using WordIt = std::vector<std::string>::const_iterator;

// Two flags under one name cannot both be meant; the tree is wrong, not the
// user's command line.
[[noreturn]] void Fatal(const std::string& message) {
  // abort runs no destructors and need not flush streams, so the message is flushed by hand first.
  Stderr() << message << "\n";
  Stderr().flush();
  std::abort();
}

}  // namespace

void FlagSet::StringVar(std::string* target, std::string name, std::string shorthand,
                        std::string value, std::string usage) {
  *target = std::move(value);
  // The variable must hold the default before this call: Define reads the default's text back
  // through the pointer.
  Define(NewStringValue(target), std::move(name), std::move(shorthand), std::move(usage));
}

void FlagSet::BoolVar(bool* target, std::string name, std::string shorthand, bool value,
                      std::string usage) {
  *target = value;
  Define(NewBoolValue(target), std::move(name), std::move(shorthand), std::move(usage));
}

void FlagSet::IntVar(int64_t* target, std::string name, std::string shorthand, int64_t value,
                     std::string usage) {
  *target = value;
  Define(NewIntValue(target), std::move(name), std::move(shorthand), std::move(usage));
}

void FlagSet::Define(std::unique_ptr<Value> value, std::string name, std::string shorthand,
                     std::string usage) {
  auto flag = std::make_shared<Flag>();
  flag->name = std::move(name);
  flag->shorthand = std::move(shorthand);
  flag->usage = std::move(usage);
  // Has to come before value is moved into the flag on the next line, which leaves the pointer
  // null.
  flag->def_value = value->String();
  flag->value = std::move(value);
  AddFlag(std::move(flag));
}

void FlagSet::AddFlag(std::shared_ptr<Flag> flag) {
  if (Lookup(flag->name) != nullptr) Fatal("flag redefined: " + flag->name);
  if (flag->shorthand.size() > 1) {
    Fatal(Quote(flag->shorthand) + " shorthand is more than one ASCII character");
  }
  if (!flag->shorthand.empty()) {
    char letter = flag->shorthand[0];
    if (Flag* used = ShorthandLookup(letter)) {
      Fatal("unable to redefine " + QuoteRune(static_cast<unsigned char>(letter)) +
            " shorthand: it's already used for " + Quote(used->name) + " flag");
    }
    // A raw pointer is enough: the entry added to formal_ below keeps the flag alive, and no
    // method removes entries.
    shorthands_[letter] = flag.get();
  }
  formal_.emplace(flag->name, std::move(flag));
}

void FlagSet::AddFlagSet(const FlagSet& other) {
  for (const auto& [name, flag] : other.formal_) {
    // A name already here is skipped, but a new name whose letter belongs to another flag still
    // ends the process in AddFlag.
    if (Lookup(name) == nullptr) AddFlag(flag);
  }
}

Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : it->second.get();
}

Flag* FlagSet::ShorthandLookup(char letter) const {
  auto it = shorthands_.find(letter);
  return it == shorthands_.end() ? nullptr : it->second;
}

error FlagSet::MarkHidden(std::string_view name) {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return error::New("flag " + Quote(name) + " does not exist");
  flag->hidden = true;
  return nullptr;
}

std::vector<std::shared_ptr<Flag>> FlagSet::Sorted() const {
  std::vector<std::shared_ptr<Flag>> flags;
  for (const auto& entry : formal_) flags.push_back(entry.second);
  return flags;
}

bool FlagSet::HasAvailableFlags() const {
  return std::any_of(formal_.begin(), formal_.end(),
                     [](const auto& entry) { return !entry.second->hidden; });
}

error FlagSet::Set(Flag& flag, const std::string& value) {
  // A refused value returns before changed is set. The message names both forms, as in "-p,
  // --policy", or the long one alone when there is no letter.
  if (error err = flag.value->Set(value)) {
    std::string flag_name =
        flag.shorthand.empty() ? "--" + flag.name : "-" + flag.shorthand + ", --" + flag.name;
    return error::New("invalid argument " + Quote(value) + " for " + Quote(flag_name) +
                      " flag: " + err.Error());
  }
  flag.changed = true;
  return nullptr;
}

error FlagSet::Parse(const std::vector<std::string>& arguments) {
  // The positional words start afresh; values and changed marks from an earlier Parse stay.
  args_.clear();
  for (WordIt it = arguments.begin(); it != arguments.end();) {
    const std::string& word = *it++;
    // A lone "-" and an empty word are positional. The size test also guarantees that word[1]
    // below exists.
    if (word.size() < 2 || word[0] != '-') {
      args_.push_back(word);
      continue;
    }
    if (word == "--") {
      args_.insert(args_.end(), it, arguments.end());
      break;
    }
    // The iterator is already past this word; passing its address lets the parser step over a word
    // it takes as a value.
    error err = word[1] == '-' ? ParseLong(word, &it, arguments.end())
                               : ParseShort(word, &it, arguments.end());
    if (err) return err;
  }
  return nullptr;
}

error FlagSet::ParseLong(const std::string& word, WordIt* next, WordIt end) {
  // Parse deals with a bare "--" itself, so at least one character is left here for name[0].
  std::string name = word.substr(2);
  // The words are the user's own and are shown on the terminal: control
  // characters in them show as escapes.
  if (name[0] == '-' || name[0] == '=') {
    return error::New("bad flag syntax: " + EscapeControls(word));
  }
  // The first equals sign splits, so "--output=a=b" stores "a=b" and "--output=" stores an empty
  // text.
  size_t equals = name.find('=');
  bool has_value = equals != std::string::npos;
  std::string value = has_value ? name.substr(equals + 1) : std::string();
  if (has_value) name.resize(equals);

  Flag* flag = Lookup(name);
  if (flag == nullptr) return error::New("unknown flag: --" + EscapeControls(name));
  if (!has_value) {
    if (flag->IsBool()) {
      value = "true";
    } else if (*next != end) {
      // The next word is taken whatever it looks like: "--output --crn" stores "--crn".
      value = *(*next)++;
    } else {
      return error::New("flag needs an argument: " + EscapeControls(word));
    }
  }
  return Set(*flag, value);
}

error FlagSet::ParseShort(const std::string& word, WordIt* next, WordIt end) {
  // A group of letters: booleans one after another, or a letter that takes
  // the rest of the group (or, as the last letter, the next word).
  std::string_view rest = std::string_view(word).substr(1);
  while (!rest.empty()) {
    const char letter = rest[0];
    const std::string in_group =
        QuoteRune(static_cast<unsigned char>(letter)) + " in -" + EscapeControls(rest);
    Flag* flag = ShorthandLookup(letter);
    if (flag == nullptr) return error::New("unknown shorthand flag: " + in_group);

    std::string value;
    std::string_view after = rest.substr(1);
    // The size test leaves "-o=" to the branches below, where "=" itself becomes the value;
    // "-o=json" drops the sign and stores "json".
    if (rest.size() > 2 && rest[1] == '=') {
      value = rest.substr(2);
      after = {};
    } else if (flag->IsBool()) {
      // The rest of the group stays in after, so in "-cojson" the loop goes on with o, which takes
      // "json".
      value = "true";
    } else if (rest.size() > 1) {
      value = rest.substr(1);
      after = {};
    } else if (*next != end) {
      value = *(*next)++;
    } else {
      return error::New("flag needs an argument: " + in_group);
    }
    // Letters set earlier in the group keep their new values when a later one fails.
    if (error err = Set(*flag, value)) return err;
    rest = after;
  }
  return nullptr;
}

std::string FlagSet::FlagUsages() const {
  struct Line {
    std::string left;
    std::string text;
  };
  std::vector<Line> lines;
  size_t widest = 0;
  for (const auto& [name, flag] : formal_) {
    if (flag->hidden) continue;
    Line line;
    // Six blanks take the place of a form such as "  -o, ", so the long names line up.
    line.left =
        flag->shorthand.empty() ? "      --" + name : "  -" + flag->shorthand + ", --" + name;
    if (!flag->IsBool()) line.left += " " + flag->value->Type();
    line.text = flag->usage;
    if (!flag->DefaultIsZeroValue()) {
      std::string shown =
          flag->value->Type() == "string" ? Quote(flag->def_value) : flag->def_value;
      line.text += " (default " + shown + ")";
    }
    widest = std::max(widest, line.left.size());
    lines.push_back(std::move(line));
  }

  // Help texts start three blanks after the widest left part; continuation
  // lines of a help text start in the same column.
  const size_t column = widest + 3;
  std::string out;
  for (const Line& line : lines) {
    // The subtraction cannot go below zero, as widest is the largest left size. If "  -o, --output
    // string" with its 21 characters is the widest, help starts after 24.
    out += line.left + std::string(column - line.left.size(), ' ');
    for (char c : line.text) {
      out += c;
      if (c == '\n') out += std::string(column, ' ');
    }
    out += '\n';
  }
  return out;
}

}  // namespace platform::cli
