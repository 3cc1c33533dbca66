/*
 * Builds the text interface on one input and one output stream. Messages all end in Say, which
 * writes a line. Questions go through Prompt or ChoicesPrompt, which hand both streams to a prompt
 * object; its Resolve fills a local answer, and that goes back to the caller paired with the
 * error.
 */
#include "meridex/terminal/ui.h"

#include <istream>
#include <ostream>

#include "i18n/i18n.h"
#include "meridex/terminal/color.h"
#include "meridex/terminal/console.h"
#include "platform/stdio.h"

namespace terminal {

platform::Result<std::string> terminalUI::Ask(std::string_view format, FmtArgs args) {
  std::string answer;
  auto err = Prompt(platform::SprintfArgs(format, args),
                    PromptOptions{.HideDefault = true, .NoLoop = true})
                 .Resolve(&answer);
  return {answer, err};
}

platform::Result<std::string> terminalUI::AskForPassword(std::string_view format, FmtArgs args) {
  std::string answer;
  auto err = Prompt(platform::SprintfArgs(format, args),
                    PromptOptions{.HideInput = true, .HideDefault = true, .NoLoop = true})
                 .Resolve(&answer);
  return {answer, err};
}

terminal::Prompt terminalUI::ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                           std::optional<PromptOptions> options) {
  return terminal::Prompt(std::move(message), std::move(choices), options.value_or(PromptOptions{}),
                          In, Out);
}

platform::Result<bool> terminalUI::confirm(bool start, std::string message) {
  // The starting value serves as the default for an empty reply, so it has to be set before
  // Resolve.
  bool answer = start;
  auto err = Prompt(std::move(message), PromptOptions{.HideDefault = true, .NoLoop = true})
                 .Resolve(&answer);
  return {answer, err};
}

platform::Result<bool> terminalUI::Confirm(std::string_view format, FmtArgs args) {
  return confirm(false, platform::SprintfArgs(format, args));
}

platform::Result<bool> terminalUI::ConfirmWithDefault(bool default_value, std::string_view format,
                                                      FmtArgs args) {
  return confirm(default_value, platform::SprintfArgs(format, args));
}

void terminalUI::Failed(std::string_view format, FmtArgs args) {
  // The marker goes to Say without arguments, so a percent sign in a translation would print as it
  // is.
  Say(FailureColor(i18n::T("FAILED")));
  Say(format, args);
  Say("");
}

void terminalUI::Ok() { Say(SuccessColor(i18n::T("OK"))); }

terminal::Prompt terminalUI::Prompt(std::string message, std::optional<PromptOptions> options) {
  // The qualified name is needed: inside the class, plain Prompt names this method and not the
  // type.
  return terminal::Prompt(std::move(message), {}, options.value_or(PromptOptions{}), In, Out);
}

void terminalUI::Say(std::string_view format, FmtArgs args) {
  // Without arguments the message is not a format, so "100%" prints as it is.
  std::string text = args.size() == 0 ? std::string(format) : platform::SprintfArgs(format, args);
  Out << text << "\n";
}

platform::Result<int> terminalUI::SelectOne(std::vector<std::string> choices,
                                            std::string_view format, FmtArgs args) {
  std::string selected;
  // choices is copied here and not moved, because the loop below still needs it.
  auto err = ChoicesPrompt(platform::SprintfArgs(format, args), choices,
                           PromptOptions{.HideDefault = true})
                 .Resolve(&selected);
  if (err) return {-1, err};
  // The prompt yields the text of the entry, so its position has to be searched for; of two equal
  // entries, the first one's position is returned.
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == selected) return {static_cast<int>(i), nullptr};
  }
  return {-1, nullptr};
}

std::unique_ptr<terminal::Table> terminalUI::Table(std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(Out, std::move(headers));
}

void terminalUI::Warn(std::string_view format, FmtArgs args) {
  // The text is filled in here and passed on without arguments, so Say does not read the result as
  // a format again. Unlike Say, this formats even when there are no arguments, so a literal
  // percent sign must be doubled.
  Say(WarningColor(platform::SprintfArgs(format, args)));
}

std::unique_ptr<UI> NewStdUI() {
  // The interface keeps references to both streams without owning them, so they must outlive it.
  return std::make_unique<terminalUI>(platform::Stdin(), ConsoleStdout());
}

}  // namespace terminal
