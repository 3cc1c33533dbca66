#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform::cli {

// The typed storage behind a flag: it parses command-line text into the
// caller's variable and shows the variable as text.
class Value {
 public:
  virtual ~Value() = default;
  virtual std::string String() const = 0;
  // Parses `text` into the variable; the error carries the parser's own text.
  virtual error Set(const std::string& text) = 0;
  // The type word: "string", "bool" or "int".
  virtual std::string Type() const = 0;
};

std::unique_ptr<Value> NewStringValue(std::string* target);
std::unique_ptr<Value> NewBoolValue(bool* target);
// Integers read with the base-0 rules over the 64-bit range (the platform's
// "int" holds 64 bits).
std::unique_ptr<Value> NewIntValue(int64_t* target);

// One flag. Flag sets share flags, so a flag parsed through a command's full
// set is seen as changed through its listings too.
struct Flag {
  std::string name;
  std::string shorthand;  // One letter, or empty.
  std::string usage;
  std::unique_ptr<Value> value;
  std::string def_value;  // The value's text when the flag was defined.
  bool changed = false;
  bool hidden = false;
  bool required = false;

  // Booleans never take the next word: a bare --name means true.
  bool IsBool() const { return value->Type() == "bool"; }
  // Whether the default is the zero value of its type, which listings omit.
  bool DefaultIsZeroValue() const;
};

}  // namespace platform::cli
