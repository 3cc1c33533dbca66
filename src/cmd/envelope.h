/*
 * Declares the constructors of three key commands together with the functions that do their work
 * against a given client, so the work can be called without parsing a command line.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cli/command.h"
#include "platform/error.h"
#include "plugin/plugin_context.h"
#include "vx/api.h"

namespace cmd {

// The envelope commands: wrap, unwrap and rotate.
std::unique_ptr<platform::cli::Command> VxWrap(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxUnwrap(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxRotate(plugin::PluginContext& context);

// An empty `plaintext` asks for a newly generated key; `output` is "json" or else a table.
platform::error Wrap(plugin::PluginContext& context, const std::string& keyID,
                     const std::string& aad, const std::string& plaintext, vx::API& api,
                     const std::string& output);
// The AAD must match the one given to Wrap.
platform::error Unwrap(plugin::PluginContext& context, const std::string& keyID,
                       const std::string& aad, const std::string& ciphertext, vx::API& api,
                       const std::string& output);
// Empty `keyMaterial` is passed on as is.
platform::error Rotate(plugin::PluginContext& context, const std::string& keyID,
                       const std::string& keyMaterial, vx::API& api);

// The --aad text as a list: outer white space trimmed, split at ", ".
std::vector<std::string> aadList(const std::string& aad);

}  // namespace cmd
