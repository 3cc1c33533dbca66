#pragma once

#include <string>
#include <string_view>

namespace platform::cli {

class Command;

// The framework's own layouts, used by commands (and their descendants)
// that set none.
std::string DefaultUsage(Command& cmd);
// The long text (else the short text), then the usage when the command
// runs or has children.
std::string DefaultHelp(Command& cmd);

// Removes all trailing white space, line feeds and Unicode spaces included.
std::string TrimTrailingWhitespaces(std::string_view text);
// Pads `text` with blanks to `width` characters.
std::string Rpad(std::string_view text, int width);

}  // namespace platform::cli
