#pragma once

#include <string>
#include <vector>

namespace vidudizizir {

// The executables that may be plug-ins, in the order the host asks them for
// their metadata, each named once:
// - in `plugin_dir`, every executable file, and every subdirectory's
//   executable named like the subdirectory (a plug-in's own directory),
//   sorted by name;
// - then beside the host executable `host_path`, every other executable
//   whose name is a plain word of lower-case letters and digits, sorted by
//   name. Test and tool programs of the build directory (named with "_" or
//   "-") are never started that way.
// Missing or unreadable directories give no candidates.
std::vector<std::string> PluginCandidates(const std::string& plugin_dir,
                                          const std::string& host_path);

}  // namespace vidudizizir
