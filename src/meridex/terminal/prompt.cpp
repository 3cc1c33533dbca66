#include "meridex/terminal/prompt.h"

#include <array>
#include <cstdio>
#include <istream>
#include <ostream>

#include "i18n/i18n.h"
#include "meridex/terminal/color.h"
#include "meridex/terminal/console.h"

namespace terminal {

const platform::error ErrInputEmpty = platform::error::New("input is empty");
const platform::error ErrInputNotNumber = platform::error::New("input is not a number");
const platform::error ErrInputNotFloatNumber =
    platform::error::New("input is not a floating point number");
const platform::error ErrInputNotBool =
    platform::error::New("input must be 'y', 'n', 'yes' or 'no'");
const platform::error ErrInputOutOfRange = platform::error::New("input is out of range");

namespace {

bool sameError(const platform::error& a, const platform::error& b) {
  return a.As<platform::ErrorValue>() == b.As<platform::ErrorValue>();
}

// What the asking-again loop says about a bad answer.
std::string complaint(const platform::error& err) {
  if (sameError(err, ErrInputEmpty)) return i18n::T("Please enter value.");
  if (sameError(err, ErrInputNotNumber)) return i18n::T("Please enter a valid number.");
  if (sameError(err, ErrInputNotFloatNumber)) {
    return i18n::T("Please enter a valid floating number.");
  }
  if (sameError(err, ErrInputNotBool)) return i18n::T("Please enter 'y', 'n', 'yes' or 'no'.");
  return err.Error();
}

// White space as Unicode defines it: ASCII blanks and controls, NEL,
// no-break and typographic spaces, line and paragraph separators.
size_t spaceAt(std::string_view s, size_t pos) {
  static constexpr std::array<std::string_view, 19> kWide = {
      "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
      "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  if (std::string_view(" \t\n\v\f\r").find(s[pos]) != std::string_view::npos) return 1;
  for (std::string_view space : kWide) {
    if (s.substr(pos).starts_with(space)) return space.size();
  }
  return 0;
}

std::string trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = spaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = s.size();
  while (end > begin) {
    // Every space ends in its own last byte; try each length that could end here.
    size_t n = 0;
    for (size_t len = 1; len <= 3 && len <= end - begin && n == 0; ++len) {
      if (spaceAt(s, end - len) == len) n = len;
    }
    if (n == 0) break;
    end -= n;
  }
  return std::string(s.substr(begin, end - begin));
}

// One line, read byte by byte so nothing after the line feed is consumed.
// Any failure, end of input included, drops what was read so far.
platform::Result<std::string> readLine(std::istream& in) {
  std::string line;
  char c;
  while (in.get(c)) {
    if (c == '\n') return {trimSpace(line), nullptr};
    line += c;
  }
  return {"", platform::error::New(in.eof() ? "EOF" : "read error")};
}

platform::error readFailure(const platform::error& err) {
  return platform::error::New(i18n::T("Could not read from input: ") + err.Error());
}

}  // namespace

Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
               std::istream& reader, std::ostream& writer)
    : message(std::move(message)),
      choices(std::move(choices)),
      options(std::move(options)),
      Reader(&reader),
      Writer(&writer) {}

platform::error Prompt::Resolve(Destination destination) const {
  return choices.empty() ? resolveValue(destination) : resolveChoice(destination);
}

platform::Result<std::string> Prompt::readAnswer(const std::string& text) const {
  *Writer << text << PromptColor(">") << " " << std::flush;
  const bool terminal = IsTerminalInput(*Reader);
  // An end of input (Ctrl-D on a terminal) ends one answer, not every later
  // prompt: each prompt reads afresh. The C stream under std::cin keeps its
  // own end-of-file mark, so that one is cleared too.
  if (Reader->eof()) Reader->clear(Reader->rdstate() & std::ios::badbit);
  if (terminal) std::clearerr(stdin);
  if (options.HideInput) {
    auto result = terminal ? ReadPassword(*Reader) : readLine(*Reader);
    *Writer << "\n" << std::flush;
    return result;
  }
  auto [answer, err] = readLine(*Reader);
  if (err) return {"", err};
  // A transcript of piped input reads as if the answer had been typed.
  if (!terminal) *Writer << answer << "\n" << std::flush;
  return {answer, nullptr};
}

platform::error Prompt::ask(const std::string& text, const Accept& accept,
                            const Complain& complain) const {
  while (true) {
    auto [answer, read_err] = readAnswer(text);
    if (read_err) return readFailure(read_err);
    platform::error err;
    if (!answer.empty()) {
      err = accept(answer);
    } else if (options.Required) {
      err = ErrInputEmpty;
    }
    if (!err) return nullptr;
    if (options.NoLoop) return err;
    *Writer << FailureColor(complain(err)) << "\n";
  }
}

platform::error Prompt::resolveValue(const Destination& destination) const {
  auto [ref, check_err] = destination.Check();
  if (check_err) return platform::error::New(message + " (" + check_err.Error() + ")");

  std::string text = message;
  if (!options.HideDefault) {
    if (IsFlag(ref)) {
      text += options.Required ? " [y/n]" : *std::get<bool*>(ref) ? " [Y/n]" : " [y/N]";
    } else if (!options.Required) {
      text += " (" + ValueText(ref) + ")";
    }
  }

  return ask(
      text,
      // Captured by name: clang 14 cannot capture a structured binding.
      [&, &ref = ref](const std::string& answer) {
        platform::error err;
        if (options.ValidateFunc) err = options.ValidateFunc(answer);
        return err ? err : Convert(answer, ref);
      },
      complaint);
}

platform::error Prompt::resolveChoice(const Destination& destination) const {
  std::string* target = destination.StringRef();
  if (!target) {
    return platform::error::New(message +
                                " (unsupported destination type: " + destination.type_name() + ")");
  }

  std::string text = message;
  for (size_t i = 0; i < choices.size(); ++i) {
    text += "\n" + std::to_string(i + 1) + ". " + choices[i];
  }
  text += i18n::T("\nEnter a number");
  if (!options.HideDefault && !options.Required) {
    size_t selected = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
      if (choices[i] == *target) selected = i + 1;
    }
    text += selected ? " (" + std::to_string(selected) + ")" : " ()";
  }

  return ask(
      text,
      [&](const std::string& answer) -> platform::error {
        long long n = 0;
        if (Convert(answer, ValueRef(&n))) return ErrInputNotNumber;
        if (n < 1 || n > static_cast<long long>(choices.size())) return ErrInputOutOfRange;
        *target = choices[n - 1];
        return nullptr;
      },
      // Whatever was wrong, the list is shown again with the valid range.
      [&](const platform::error&) {
        return i18n::T("Please enter a number between 1 to {{.Count}}.",
                       {{"Count", static_cast<int>(choices.size())}});
      });
}

}  // namespace terminal
