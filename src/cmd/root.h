#pragma once

#include <memory>
#include <string>

#include "platform/cli/command.h"
#include "plugin/plugin_context.h"

namespace cmd {

// The service instance every command targets: bound to the root's
// persistent --instance-id flag, later filled from the environment and
// checked by the command context.
extern std::string vxInstanceID;

// The `vx` root command with every subcommand attached, the root usage
// layout, the help layout and the persistent --instance-id / -i flag.
std::unique_ptr<platform::cli::Command> VxRoot(plugin::PluginContext& context);

// The root's usage: name, use line, command listing by long text, options
// and the environment variable.
std::string RootUsage(platform::cli::Command& cmd);
// The usage of every command below the root; each subcommand constructor
// sets it, so a freshly built, unattached command prints it too.
std::string SubcommandUsage(platform::cli::Command& cmd);
// The help of every command: its usage when it runs or has subcommands,
// otherwise nothing.
std::string HelpLayout(platform::cli::Command& cmd);

}  // namespace cmd
