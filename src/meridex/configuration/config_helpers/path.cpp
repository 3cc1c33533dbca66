#include "meridex/configuration/config_helpers/path.h"

#include "meridex/configuration/config_helpers/path_platform.h"

namespace config_helpers {
namespace {

using path_platform::IsSeparator;
using path_platform::Separator;

}  // namespace

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const size_t volume_length = path_platform::VolumeLength(path);
  const std::string volume = path_platform::CleanVolume(path.substr(0, volume_length));
  path.remove_prefix(volume_length);
  if (path.empty()) {
    // A share ("\\server\share") names its root; a drive alone ("C:") names
    // the drive's current directory.
    if (volume.size() > 1 && IsSeparator(volume[0]) && IsSeparator(volume[1])) return volume;
    return volume + ".";
  }
  const char separator = Separator();
  const bool rooted = IsSeparator(path[0]);
  const size_t n = path.size();
  std::string out;
  out.reserve(n + 1);
  size_t r = 0;
  size_t dotdot = 0;  // where ".." may no longer be backtracked over
  if (rooted) {
    out.push_back(separator);
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSeparator(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || IsSeparator(path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || IsSeparator(path[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && !IsSeparator(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(separator);
        out += "..";
        dotdot = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1u : 0u)) out.push_back(separator);
      size_t end = r;
      while (end < n && !IsSeparator(path[end])) ++end;
      out.append(path.substr(r, end - r));
      r = end;
    }
  }
  if (out.empty()) out.push_back('.');
  if (volume.empty()) return path_platform::GuardRelative(std::move(out));
  return volume + out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined(a);
  if (!IsSeparator(joined.back())) joined.push_back(Separator());
  // Separators at the start of `b` would turn "\" + "\server\share" into a
  // share name: the volume comes from `a` alone.
  while (!b.empty() && IsSeparator(b.front())) b.remove_prefix(1);
  joined += b;
  return CleanPath(joined);
}

}  // namespace config_helpers
