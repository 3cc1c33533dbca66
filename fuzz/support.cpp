/*
 * Cuts one fuzz input into parts and lines, and turns a failed check into an abort.
 */
#include "fuzz/support.h"

namespace fuzz {

std::vector<std::string> SplitParts(std::string_view data, size_t max_parts) {
  std::vector<std::string> parts;
  constexpr std::string_view kSeparator = "\n--\n";
  // Stops one short of the limit so the remainder, separators included, becomes the last part:
  // with a limit of 2, "a\n--\nb\n--\nc" gives "a" and "b\n--\nc".
  while (parts.size() + 1 < max_parts) {
    size_t at = data.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(data.substr(0, at));
    data.remove_prefix(at + kSeparator.size());
  }
  parts.emplace_back(data);
  return parts;
}

std::vector<std::string> Lines(std::string_view part) {
  std::vector<std::string> lines;
  while (!part.empty()) {
    size_t end = part.find('\n');
    lines.emplace_back(part.substr(0, end));
    // The last line may lack a newline; a final newline adds no empty word.
    if (end == std::string_view::npos) break;
    part.remove_prefix(end + 1);
  }
  return lines;
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz invariant failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace fuzz
