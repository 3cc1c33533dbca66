#include "meridex/terminal/color.h"

#include "meridex/env.h"
#include "meridex/terminal/console.h"
#include "platform/os.h"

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

namespace {

// The length of the colour or erase sequence at text[at]: ESC "[", then
// nothing, N, or N;M (one or two digits each), then "m", "K" or "|" (the
// last one a quirk of the pattern this mirrors); 0 when there is none.
size_t SequenceLength(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "\x1b[") return 0;
  auto digits = [&](size_t from) {
    size_t n = 0;
    while (n < 2 && from + n < text.size() && text[from + n] >= '0' && text[from + n] <= '9') ++n;
    return n;
  };
  auto final_at = [&](size_t pos) {
    return pos < text.size() && (text[pos] == 'm' || text[pos] == 'K' || text[pos] == '|');
  };
  size_t pos = at + 2;
  if (final_at(pos)) return pos + 1 - at;
  size_t first = digits(pos);
  if (first == 0) return 0;
  pos += first;
  if (final_at(pos)) return pos + 1 - at;
  if (pos < text.size() && text[pos] == ';') {
    size_t second = digits(pos + 1);
    if (second > 0 && final_at(pos + 1 + second)) return pos + 2 + second - at;
  }
  return 0;
}

}  // namespace

std::string Decolorize(std::string_view text) {
  // Tables measure every cell through here, so this is a plain scan, and
  // a text without an escape character is copied whole.
  if (text.find('\x1b') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t length = text[at] == '\x1b' ? SequenceLength(text, at) : 0;
    if (length > 0) {
      at += length;
    } else {
      out += text[at++];
    }
  }
  return out;
}

bool ColorsEnabled() {
  std::string env = meridex::EnvColor.Get();
  if (env == "false") return false;
  if (UserAskedForColors == "false" && env != "true") return false;
  if (UserAskedForColors == "true" || env == "true") return true;
  // The common switches of terminal programs: NO_COLOR set to anything but
  // empty, or a terminal that declares itself dumb. Only an explicit wish
  // above overrides them.
  if (!platform::Getenv("NO_COLOR").empty() || platform::Getenv("TERM") == "dumb") return false;
  return TerminalSupportsColors;
}

void InitColorSupport() { colorize = ColorsEnabled() ? colorOn : colorOff; }

void Init() {
  InitConsole();
  TerminalSupportsColors = StdoutIsTerminal();
  InitColorSupport();
}

}  // namespace terminal
