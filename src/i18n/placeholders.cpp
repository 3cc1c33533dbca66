/*
 * Fills placeholders in one pass from left to right, copying the text between them unchanged.
 */
#include "i18n/placeholders.h"

namespace i18n {

std::string FillPlaceholders(std::string_view text, const TranslationArgs& args) {
  constexpr std::string_view kOpen = "{{";
  constexpr std::string_view kClose = "}}";
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find(kClose, open + kOpen.size());
    // An opening pair that is never closed ends the loop, and the rest is copied as plain text
    // below.
    if (close == std::string_view::npos) break;
    // Blanks inside the braces are allowed, as in "{{ .Count }}".
    std::string_view action = text.substr(open + kOpen.size(), close - open - kOpen.size());
    size_t first = action.find_first_not_of(' ');
    size_t last = action.find_last_not_of(' ');
    action = first == std::string_view::npos ? "" : action.substr(first, last - first + 1);
    out.append(text.substr(pos, open - pos));
    // The size check leaves "{{.}}", which names nothing, to be copied as it stands.
    if (action.size() > 1 && action[0] == '.') {
      auto it = args.find(std::string(action.substr(1)));
      out += it == args.end() ? "<no value>" : platform::FormatValue(it->second);
    } else {
      out.append(text.substr(open, close + kClose.size() - open));
    }
    // The search goes on in the original text, so braces inside an inserted value are not filled
    // in turn.
    pos = close + kClose.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace i18n
