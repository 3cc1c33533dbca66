#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_context.h"
#include "plugin/plugin_metadata.h"

namespace plugin {

// What the plug-in object implements for the runtime. The runtime calls
// GetMetadata once per process and then, for an ordinary run, Run once.
class Plugin {
 public:
  virtual ~Plugin() = default;

  // The plug-in's description for the host.
  virtual PluginMetadata GetMetadata() = 0;
  // Runs one command line; `args` are those the host passed, unchanged. The
  // plug-in keeps the context for the rest of the process.
  virtual void Run(std::shared_ptr<PluginContext> context,
                   const std::vector<std::string>& args) = 0;
};

}  // namespace plugin
