/*
 * Declares the policy commands and the two functions that call the service for them and print the
 * answer.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/cli/command.h"
#include "platform/error.h"
#include "plugin/plugin_context.h"
#include "vx/api.h"

namespace cmd {

// policy, with its get and set subcommands.
std::unique_ptr<platform::cli::Command> VxPolicy(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxGetPolicy(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxSetPolicy(plugin::PluginContext& context);

// Prints JSON when output is "json", otherwise a table; a key without a policy counts as a
// success.
platform::error KGetPolicy(plugin::PluginContext& context, const std::string& keyID, vx::API& api,
                           const std::string& output);
platform::error KSetPolicy(plugin::PluginContext& context, const std::string& keyID,
                           int64_t interval, vx::API& api, const std::string& output);

}  // namespace cmd
