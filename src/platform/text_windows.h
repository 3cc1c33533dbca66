#pragma once

// UTF-8 <-> UTF-16 for the Windows platform layers: the system keeps text as
// UTF-8 and the Windows API takes wide strings.
#include <string>
#include <string_view>

namespace platform::windows {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace platform::windows
