#pragma once

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridex/terminal/prompt.h"
#include "meridex/terminal/table.h"
#include "platform/error.h"
#include "platform/fmt.h"

namespace terminal {

using FmtArgs = std::initializer_list<platform::FmtArg>;

// The text user interface: messages, the OK and FAILED markers, tables and
// prompts. A message with arguments is a printf-style format; without
// arguments Say and Failed print it as it stands.
class UI {
 public:
  virtual ~UI() = default;

  // A line of free text: options HideDefault and NoLoop.
  virtual platform::Result<std::string> Ask(std::string_view format, FmtArgs args = {}) = 0;
  // As Ask, read without echo when the input is a terminal.
  virtual platform::Result<std::string> AskForPassword(std::string_view format,
                                                       FmtArgs args = {}) = 0;
  // A prompt for one entry of `choices`; absent options are all off.
  virtual terminal::Prompt ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                         std::optional<PromptOptions> options = std::nullopt) = 0;
  // A yes/no answer, false when nothing is entered; asked once.
  virtual platform::Result<bool> Confirm(std::string_view format, FmtArgs args = {}) = 0;
  // As Confirm, `default_value` when nothing is entered.
  virtual platform::Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                                    FmtArgs args = {}) = 0;
  // The translated "FAILED" in the failure colour, the message, an empty line.
  virtual void Failed(std::string_view format, FmtArgs args = {}) = 0;
  // The translated "OK" in the success colour.
  virtual void Ok() = 0;
  // A single-value prompt; absent options are all off.
  virtual terminal::Prompt Prompt(std::string message,
                                  std::optional<PromptOptions> options = std::nullopt) = 0;
  // The message and a line break.
  virtual void Say(std::string_view format, FmtArgs args = {}) = 0;
  // The position of the chosen entry, -1 when nothing was chosen (no error)
  // or on error. Asks again until the answer is a valid number.
  virtual platform::Result<int> SelectOne(std::vector<std::string> choices, std::string_view format,
                                          FmtArgs args = {}) = 0;
  // A table over the UI's output.
  virtual std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) = 0;
  // The message in the warning colour.
  virtual void Warn(std::string_view format, FmtArgs args = {}) = 0;
  // Where the UI writes.
  virtual std::ostream& Writer() = 0;
};

// The UI over an input and an output stream. Errors of the output are ignored.
class terminalUI : public UI {
 public:
  terminalUI(std::istream& in, std::ostream& out) : In(in), Out(out) {}

  platform::Result<std::string> Ask(std::string_view format, FmtArgs args = {}) override;
  platform::Result<std::string> AskForPassword(std::string_view format, FmtArgs args = {}) override;
  terminal::Prompt ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                 std::optional<PromptOptions> options = std::nullopt) override;
  platform::Result<bool> Confirm(std::string_view format, FmtArgs args = {}) override;
  platform::Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                            FmtArgs args = {}) override;
  void Failed(std::string_view format, FmtArgs args = {}) override;
  void Ok() override;
  terminal::Prompt Prompt(std::string message,
                          std::optional<PromptOptions> options = std::nullopt) override;
  void Say(std::string_view format, FmtArgs args = {}) override;
  platform::Result<int> SelectOne(std::vector<std::string> choices, std::string_view format,
                                  FmtArgs args = {}) override;
  std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) override;
  void Warn(std::string_view format, FmtArgs args = {}) override;
  std::ostream& Writer() override { return Out; }

  std::istream& In;
  std::ostream& Out;

 private:
  platform::Result<bool> confirm(bool start, std::string message);
};

// The UI over the process's standard input and (through the console adapter)
// standard output.
std::unique_ptr<UI> NewStdUI();

}  // namespace terminal
