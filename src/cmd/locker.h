#pragma once

#include <memory>
#include <vector>

#include "platform/cli/command.h"
#include "platform/http/http.h"
#include "plugin/plugin_context.h"
#include "vx/api.h"

namespace cmd {

// What the locker subcommands share: the create request bound to create's
// flags, and the client and context that the pre-run step prepares once.
struct LockerCommand {
  vx::LockerCreateRequest request;
  std::unique_ptr<vx::API> api;
  platform::http::Context ctx;

  platform::cli::RunFunc PreRun(plugin::PluginContext& context);
  platform::cli::RunFunc CreateLocker(plugin::PluginContext& context);
  platform::cli::RunFunc GetTransportKey(plugin::PluginContext& context);
  platform::cli::RunFunc GetMetadata(plugin::PluginContext& context);
  // One table row per record, no empty line after it.
  void PrintLocker(const std::vector<vx::LockerMetadata>& lockers);
};

// locker, with its create, get and metadata subcommands.
std::unique_ptr<platform::cli::Command> VxLocker(plugin::PluginContext& context);

}  // namespace cmd
