#pragma once

#include <memory>
#include <string>

#include "platform/cli/command.h"
#include "platform/error.h"
#include "plugin/plugin_context.h"

namespace cmd {

// region-set: pins the plug-in to a regional endpoint, or erases the pin.
std::unique_ptr<platform::cli::Command> VxRegionSet(plugin::PluginContext& context);

// Stores, erases or (with no region) asks for the target region.
platform::error RegionSet(plugin::PluginContext& context, const std::string& targetRegion,
                          bool unset);

}  // namespace cmd
