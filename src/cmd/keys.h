/*
 * Pairs each key command's builder, which returns an unattached command for the caller to own,
 * with a function that does the work behind it. The work functions borrow the service client by
 * reference, so a caller can pass any implementation of the interface and must keep it alive for
 * the call.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/cli/command.h"
#include "platform/error.h"
#include "plugin/plugin_context.h"
#include "vx/api.h"

namespace cmd {

// The key commands: create, list, get and delete.
std::unique_ptr<platform::cli::Command> VxCreate(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxList(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxGet(plugin::PluginContext& context);
std::unique_ptr<platform::cli::Command> VxDelete(plugin::PluginContext& context);

// The service work and output of each command; errors are returned, not printed.
platform::error Create(plugin::PluginContext& context, const std::string& keyName,
                       const std::string& keyMaterial, bool standardKey,
                       const std::string& lockerID, const std::string& importToken,
                       const std::string& output, vx::API& api);
platform::error List(plugin::PluginContext& context, vx::API& api, const std::string& output,
                     bool crn);
// Mind the parameter order: the client stands before the output format here and in List and
// Delete, but last in Create.
platform::error Get(plugin::PluginContext& context, const std::string& keyID, vx::API& api,
                    const std::string& output);
platform::error Delete(plugin::PluginContext& context, const std::string& keyID, vx::API& api,
                       const std::string& output);

}  // namespace cmd
