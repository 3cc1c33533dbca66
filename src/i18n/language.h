#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// Reads a locale source as language tags, the way the translation library
// does: split at ",", ";" and "." (trimming each segment; a source without
// separators is taken whole and untrimmed), keep the tags whose language has
// plural rules, normalise them (lower case, "_" -> "-") and drop repeats.
std::vector<std::string> ParseLanguageTags(std::string_view source);

// Whether the library knows plural rules for the tag: its normal form or one
// of its hyphen-separated leading parts is a known language code.
bool HasPluralRules(std::string_view tag);

}  // namespace i18n
