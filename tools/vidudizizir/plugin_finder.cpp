/*
 * Collects the paths of executables that might be plug-ins, first from the plug-in directory and
 * then from beside the host. Both scans pass through one set of resolved paths, which drops
 * duplicates and the host itself. File system errors are taken as "nothing there" and do not
 * throw.
 */
#include "vidudizizir/plugin_finder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace vidudizizir {
namespace {

namespace fs = std::filesystem;

bool IsExecutableFile(const fs::path& path) {
  std::error_code ec;
  // The file type is tested as well, because directories usually carry the execute bit too.
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// Tells "vornix" or "zeta2" from "vornix-emulator", "platform_test" or a name with a dot.
bool IsPlainWord(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

std::vector<fs::path> SortedEntries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  // Directory iteration has no defined order, and the order of candidates decides which plug-in
  // gets a word.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

std::vector<std::string> PluginCandidates(const std::string& plugin_dir,
                                          const std::string& host_path) {
  std::vector<std::string> out;
  std::error_code host_ec;
  fs::path host = fs::canonical(host_path, host_ec);
  // The host never asks itself.
  std::set<fs::path> seen{host};
  auto add = [&](const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    // Files are compared by resolved path but listed by the path they were found under, so a
    // symbolic link keeps its own name.
    if (!ec && seen.insert(real).second) out.push_back(path.string());
  };
  if (!plugin_dir.empty()) {
    for (const fs::path& entry : SortedEntries(plugin_dir)) {
      std::error_code ec;
      if (fs::is_directory(entry, ec)) {
        // Anything else in the subdirectory, such as settings, is ignored.
        if (IsExecutableFile(entry / entry.filename())) add(entry / entry.filename());
      } else if (IsExecutableFile(entry)) {
        add(entry);
      }
    }
  }
  // An unresolved host path gives no directory to search, but the finds from the plug-in directory
  // still count.
  if (host_ec) return out;
  for (const fs::path& entry : SortedEntries(host.parent_path())) {
    if (IsPlainWord(entry.filename().string()) && IsExecutableFile(entry)) add(entry);
  }
  return out;
}

}  // namespace vidudizizir
