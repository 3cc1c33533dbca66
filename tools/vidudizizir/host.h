#pragma once

#include <string>
#include <vector>

namespace vidudizizir {

// The host's name, as it tells plug-ins in VIDUDIZIZIR_CLI.
inline constexpr char kCLIName[] = "vidudizizir";

// Runs one host command line (the arguments after the program name) and
// returns the exit status: built-in commands against the configuration in
// VIDUDIZIZIR_HOME (or the home directory), anything else through the
// plug-in that provides it. `host_path` is the host's own executable, beside
// which plug-ins are also looked for.
int Run(const std::vector<std::string>& args, const std::string& host_path);

}  // namespace vidudizizir
