/*
 * Joins and cleans paths purely as text, without asking the file system. CleanPath reads its input
 * once from left to right and cuts its output back at "..", and JoinPath passes its joined text
 * through it.
 */
#include "meridex/configuration/config_helpers/path.h"

#include <filesystem>

namespace config_helpers {
namespace {

constexpr char kSeparator = std::filesystem::path::preferred_separator;

bool isSeparator(char c) { return c == '/' || c == kSeparator; }

}  // namespace

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = isSeparator(path[0]);
  const size_t n = path.size();
  std::string out;
  size_t r = 0;
  size_t dotdot = 0;  // where ".." may no longer be backtracked over
  if (rooted) {
    out.push_back(kSeparator);
    r = dotdot = 1;
  }
  while (r < n) {
    if (isSeparator(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
      // Taking a final "." here also keeps the read of path[r + 1] in the next branch within
      // bounds.
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSeparator(path[r + 2]))) {
      r += 2;
      // Drops the last element: for "a/b/../c" the output "a/b" is cut to "a" before "c" follows.
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && !isSeparator(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        // Nothing is left to drop, so ".." stays and becomes fixed: "a/../../b" gives "../b".
        if (!out.empty()) out.push_back(kSeparator);
        out += "..";
        dotdot = out.size();
      }
    } else {
      // The root already ends in a separator, so the first element gets none.
      if (out.size() != (rooted ? 1u : 0u)) out.push_back(kSeparator);
      for (; r < n && !isSeparator(path[r]); ++r) out.push_back(path[r]);
    }
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined(a);
  joined.push_back(kSeparator);
  joined += b;
  return CleanPath(joined);
}

}  // namespace config_helpers
