#pragma once

#include <string>
#include <vector>

#include "plugin/plugin.h"

namespace plugin {

// The one entry into the runtime: StartWithArgs with the process arguments
// after the program's name.
void Start(Plugin& plugin);

// Answers the host's metadata request (the single argument "SendMetadata")
// with the metadata document on standard output; any other argument list
// builds the plug-in context, switches translations to the user's locale and
// hands the arguments, unchanged, to the plug-in's Run.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

}  // namespace plugin
