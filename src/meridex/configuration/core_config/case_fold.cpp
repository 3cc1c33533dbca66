#include "meridex/configuration/core_config/case_fold.h"

#include "platform/unicode.h"
#include "platform/utf8.h"

namespace core_config {
namespace {

char32_t lower(char32_t r) { return platform::unicode::ToLower(r); }

// One representative of the character's case-folding orbit. The dotted
// capital I and the dotless small i have case mappings but no simple
// folding: each is alone in its orbit.
char32_t fold(char32_t r) {
  if (r == 0x0130 || r == 0x0131) return r;
  return lower(platform::unicode::ToUpper(r));
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    platform::utf8::Decoded x = platform::utf8::DecodeRune(a);
    platform::utf8::Decoded y = platform::utf8::DecodeRune(b);
    if (x.rune != y.rune && fold(x.rune) != fold(y.rune)) return false;
    a.remove_prefix(static_cast<size_t>(x.size));
    b.remove_prefix(static_cast<size_t>(y.size));
  }
  return a.empty() && b.empty();
}

std::string ToLower(std::string_view s) { return platform::unicode::ToLower(s); }

}  // namespace core_config
