#pragma once

#include <string>
#include <string_view>

namespace platform {

// Outside text (from the service or the command line) made safe to show on
// a terminal: C0 controls and DEL read as "\xHH", C1 controls (UTF-8 C2 80
// to C2 9F) as "\u0080" to "\u009f", hexadecimal in lower case. Everything
// else, invalid UTF-8 included, stays as it is. Text is escaped before it is
// coloured, so the colour sequences themselves are never touched.
std::string EscapeControls(std::string_view text);

}  // namespace platform
