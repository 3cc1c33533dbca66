/*
 * Builds the usage and help texts for commands that set no layout of their own. DefaultHelp writes
 * the description and then asks the command for its usage string. DefaultUsage joins sections that
 * bring their own leading blank line, which is why flag listings are first stripped of their
 * closing line feed. Trimming and padding work on UTF-8 characters, not bytes.
 */
#include "platform/cli/layout.h"

#include "platform/cli/command.h"
#include "platform/trim.h"

namespace platform::cli {
namespace {

// The code point that ends `text` and where it starts; U+FFFD for a broken
// sequence.
char32_t LastRune(std::string_view text, size_t* start) {
  // The text must not be empty, or size() - 1 wraps around; TrimTrailingWhitespaces checks that
  // before each call.
  size_t i = text.size() - 1;
  const size_t limit = text.size() >= 4 ? text.size() - 4 : 0;
  while (i > limit && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  *start = i;
  const auto lead = static_cast<unsigned char>(text[i]);
  const size_t length = text.size() - i;
  const size_t expected = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
  // The lead byte promises another length than was found, so the last byte alone counts as a
  // broken character.
  if (expected != length) {
    *start = text.size() - 1;
    return 0xFFFD;
  }
  if (length == 1) return lead;
  // The mask keeps the payload bits of the lead byte. For E3 80 80 it is 0x0F: the value goes from
  // 3 to 0xC0 to 0x3000, a wide space.
  char32_t rune = lead & (0x7F >> length);
  for (size_t k = i + 1; k < text.size(); ++k) {
    rune = (rune << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  }
  return rune;
}

std::string UseLine(Command& cmd) {
  std::string line = cmd.HasParent() ? cmd.Parent()->CommandPath() + " " + cmd.use() : cmd.use();
  if (cmd.Flags().HasAvailableFlags() && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

}  // namespace

std::string TrimTrailingWhitespaces(std::string_view text) {
  while (!text.empty()) {
    size_t start = 0;
    if (!IsSpace(LastRune(text, &start))) break;
    text.remove_suffix(text.size() - start);
  }
  return std::string(text);
}

std::string Rpad(std::string_view text, int width) {
  int chars = 0;
  // Continuation bytes are not counted: "\xc3\xa9t\xc3\xa9" has 5 bytes but 3 characters, so width
  // 4 adds one blank.
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return std::string(text) + std::string(chars < width ? width - chars : 0, ' ');
}

std::string DefaultUsage(Command& cmd) {
  std::string out = "Usage:";
  if (cmd.Runnable()) out += "\n  " + UseLine(cmd);
  const bool has_children = cmd.HasAvailableSubCommands();
  if (has_children) out += "\n  " + cmd.CommandPath() + " [command]";
  if (!cmd.example().empty()) out += "\n\nExamples:\n" + cmd.example();
  if (has_children) {
    out += "\n\nAvailable Commands:";
    for (Command* child : cmd.Commands()) {
      // The help command is listed even when it does not count as available.
      if (!child->IsAvailableCommand() && child->Name() != "help") continue;
      out += "\n  " + Rpad(child->Name(), child->NamePadding()) + " " + child->short_text();
    }
  }
  if (cmd.HasAvailableLocalFlags()) {
    out += "\n\nFlags:\n" + TrimTrailingWhitespaces(cmd.LocalFlags().FlagUsages());
  }
  if (cmd.HasAvailableInheritedFlags()) {
    out += "\n\nGlobal Flags:\n" + TrimTrailingWhitespaces(cmd.InheritedFlags().FlagUsages());
  }
  if (has_children) {
    out += "\n\nUse \"" + cmd.CommandPath() +
           " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

std::string DefaultHelp(Command& cmd) {
  std::string out =
      TrimTrailingWhitespaces(cmd.long_text().empty() ? cmd.short_text() : cmd.long_text());
  if (!out.empty()) out += "\n\n";
  if (cmd.Runnable() || cmd.HasSubCommands()) out += cmd.UsageString();
  return out;
}

}  // namespace platform::cli
