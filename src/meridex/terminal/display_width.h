#pragma once

#include <string_view>

namespace terminal {

// The number of terminal cells the UTF-8 text takes: each grapheme cluster
// counts as its first character of non-zero width; East Asian wide and
// full-width characters take two cells, combining marks and controls none,
// everything else (ambiguous width included) one. A byte that is not valid
// UTF-8 takes one cell.
int DisplayWidth(std::string_view text);

}  // namespace terminal
