#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "meridex/terminal/destination.h"
#include "platform/error.h"

namespace terminal {

// The errors of a bad answer. Callers recognise them by identity:
// err.As<platform::ErrorValue>() == ErrInputEmpty.As<platform::ErrorValue>().
extern const platform::error ErrInputEmpty;           // "input is empty"
extern const platform::error ErrInputNotNumber;       // "input is not a number"
extern const platform::error ErrInputNotFloatNumber;  // "input is not a floating point number"
extern const platform::error ErrInputNotBool;         // "input must be 'y', 'n', 'yes' or 'no'"
extern const platform::error ErrInputOutOfRange;      // "input is out of range"

// A check of the raw answer text; an empty error accepts it.
using ValidateFunc = std::function<platform::error(const std::string& answer)>;

struct PromptOptions {
  bool Required = false;     // an empty answer is an error; no default is shown
  bool HideInput = false;    // no echo when the input is a terminal
  bool HideDefault = false;  // do not show the current value
  bool NoLoop = false;       // return a bad answer's error instead of asking again
  terminal::ValidateFunc ValidateFunc = nullptr;  // may be empty
};

// A question to the user: a single value when `choices` is empty, otherwise
// one entry of a numbered list. It writes to Writer and reads lines from
// Reader; when Reader is not a terminal the answer is echoed to Writer.
class Prompt {
 public:
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
         std::istream& reader, std::ostream& writer);

  // Asks until a good answer arrives (or once, with NoLoop) and stores it
  // into the destination; an empty answer keeps the destination's value
  // unless Required. Returns the destination error "<message> (<error>)",
  // "<translated 'Could not read from input: '><read error>", or with NoLoop
  // the bad answer's error.
  platform::error Resolve(Destination destination) const;

 private:
  platform::error resolveValue(const Destination& destination) const;
  platform::error resolveChoice(const Destination& destination) const;
  using Accept = std::function<platform::error(const std::string& answer)>;
  using Complain = std::function<std::string(const platform::error& err)>;

  // Shows `text` and reads answers until `accept` takes a non-empty one or an
  // empty one is allowed (not Required); on a bad answer writes the
  // complaint and asks again, or with NoLoop returns the error.
  platform::error ask(const std::string& text, const Accept& accept,
                      const Complain& complain) const;
  // Shows the prompt text and reads one answer.
  platform::Result<std::string> readAnswer(const std::string& text) const;

  // The record's fields, in this order.
  std::string message;
  std::vector<std::string> choices;
  PromptOptions options;

 public:
  std::istream* Reader;
  std::ostream* Writer;
};

}  // namespace terminal
