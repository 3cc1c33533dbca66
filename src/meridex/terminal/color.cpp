#include "meridex/terminal/color.h"

#include <regex>

#include "meridex/env.h"
#include "meridex/terminal/console.h"

namespace terminal {
namespace {

std::string colorOn(std::string_view text, Color color) {
  std::string out = "\x1b[1;" + std::to_string(color) + "m";
  out.append(text);
  out += "\x1b[0m";
  return out;
}

std::string colorOff(std::string_view text, Color) { return std::string(text); }

std::string (*colorize)(std::string_view, Color) = colorOff;

}  // namespace

std::string UserAskedForColors;
bool TerminalSupportsColors = false;

std::string ColorizeBold(std::string_view text, Color color) { return colorize(text, color); }

std::string HeaderColor(std::string_view text) { return ColorizeBold(text, 39); }
std::string CommandColor(std::string_view text) { return ColorizeBold(text, 33); }
std::string FailureColor(std::string_view text) { return ColorizeBold(text, 31); }
std::string SuccessColor(std::string_view text) { return ColorizeBold(text, 32); }
std::string PromptColor(std::string_view text) { return ColorizeBold(text, 36); }
std::string TableContentHeaderColor(std::string_view text) { return ColorizeBold(text, 36); }
std::string WarningColor(std::string_view text) { return ColorizeBold(text, 35); }

std::string Decolorize(std::string_view text) {
  // The "|" inside the brackets is one more final character, not an alternative.
  static const std::regex pattern("\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  return std::regex_replace(std::string(text), pattern, "");
}

bool ColorsEnabled() {
  std::string env = meridex::EnvColor.Get();
  if (env == "false") return false;
  if (UserAskedForColors == "false" && env != "true") return false;
  if (UserAskedForColors == "true" || env == "true") return true;
  return TerminalSupportsColors;
}

void InitColorSupport() { colorize = ColorsEnabled() ? colorOn : colorOff; }

void Init() {
  InitConsole();
  TerminalSupportsColors = StdoutIsTerminal();
  InitColorSupport();
}

}  // namespace terminal
