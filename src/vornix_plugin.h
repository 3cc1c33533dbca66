#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cli/command.h"
#include "platform/error.h"
#include "plugin/plugin.h"

namespace vornixplugin {

// The plug-in object the runtime drives: it describes the plug-in to the
// host and runs one `vx` command line against the host's login session.
class VornixPlugin : public plugin::Plugin {
 public:
  // Name "vornix", version 0.3.3 and the single command "vx" with the
  // listing the host shows for it.
  plugin::PluginMetadata GetMetadata() override;

  // Keeps the context, makes `args` the process argument list, ends the
  // process with status 1 and the login message when the user is not logged
  // in, and executes the `vx` command tree when the first argument is "vx"
  // (any other first word does nothing).
  void Run(std::shared_ptr<plugin::PluginContext> context,
           const std::vector<std::string>& args) override;

  // True when the host has a login; otherwise false and the error telling
  // the user how to log in with the host's executable.
  platform::Result<bool> CheckLoggedIn();

 private:
  std::shared_ptr<plugin::PluginContext> context;
  // The tree of the last run; kept with the object rather than freed at
  // the end of Run, since the process ends then and takes it anyway.
  std::unique_ptr<platform::cli::Command> root_;
};

// Runs the whole process body and returns its exit status: the status an
// Exit asked for, 0 when the body returns, and 1 after the failure block
// for an exception nothing else caught ("out of memory" for an allocation
// failure, else the exception's own text). Standard output and standard
// error are flushed in every case.
int RunProcess(const std::function<void()>& body);

}  // namespace vornixplugin
