#include "vornix_plugin.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "cmd/context.h"
#include "cmd/root.h"
#include "common/file_helpers/file_helpers.h"
#include "meridex/terminal/color.h"
#include "platform/fmt.h"
#include "platform/printable.h"
#include "platform/stdio.h"

namespace vornixplugin {

namespace {

// The host's listing of the plug-in. It is sent as it stands, whatever the
// command tree holds.
const char kUsage[] =
    "vidudizizir vx command [arguments...] [command options]\n"
    "\n"
    "COMMANDS:\n"
    "  create      Create a new key or add an existing key.\n"
    "  delete      Delete a key. The key and its associated data are permanently deleted. This "
    "action cannot be undone.\n"
    "  list        List the keys that are available in your service instance.\n"
    "  get         Get a key. The key and its associated data will be displayed.\n"
    "  locker      Create and use keys within a locker.\n"
    "  rotate      Rotate a root key.\n"
    "  unwrap      Unwrap a data encryption key.\n"
    "  wrap        Wrap a data encryption key.\n"
    "\n"
    "Use \"vidudizizir vx [command] --help\" for more information about a command.\n"
    "\n"
    "OPTIONS:\n"
    "  -h, --help                 Show help for vx\n"
    "  -i, --instance-id string   Target a service instance for the Zephra Vornix plug-in. You "
    "can use this flag instead of an environment variable.\n"
    "\n"
    "ENVIRONMENT VARIABLES:\n"
    "  VX_INSTANCE_ID=vx_instance_id      The Vornix instance ID to target for operations.";

}  // namespace

plugin::PluginMetadata VornixPlugin::GetMetadata() {
  plugin::Command vx;
  vx.Name = "vx";
  vx.Description = "Plug-in for the Zephra Vornix service";
  vx.Usage = kUsage;

  plugin::PluginMetadata metadata;
  metadata.Name = "vornix";
  metadata.Version = {0, 3, 3};
  metadata.MinCliVersion = {0, 0, 0};
  metadata.Commands = std::vector<plugin::Command>{vx};
  return metadata;
}

void VornixPlugin::Run(std::shared_ptr<plugin::PluginContext> context,
                       const std::vector<std::string>& args) {
  this->context = std::move(context);
  // The command framework reads the words after the first from here.
  platform::ProcessArgs() = args;

  if (auto [logged_in, err] = CheckLoggedIn(); err) {
    platform::Stdout() << err.Error() << "\n";
    platform::Exit(1);
  }

  if (args.empty() || args[0] != "vx") return;
  // The framework has already printed its error and the usage; a script
  // must still learn that nothing was done.
  root_ = cmd::VxRoot(*this->context);
  if (root_->Execute()) platform::Exit(1);
}

int RunProcess(const std::function<void()>& body) {
  int status = 1;
  // Whatever escaped the commands still gets the failure block and a status
  // a script can see, and what was already written is not lost.
  auto fail = [](const std::string& text) {
    try {
      cmd::PrintFailureBlock(platform::error::New(platform::EscapeControls(text)));
    } catch (...) {
      platform::Stdout() << "FAILED\n\nout of memory\n\n";
    }
  };
  try {
    status = platform::RunUntilExit(body);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown error");
  }
  const bool written = platform::Stdout().good();
  errno = 0;
  platform::Stdout().flush();
  if (!platform::Stdout().good()) {
    // Output that never arrived (a full disk, a closed descriptor) is a
    // failure a script must see. The cause is the last flush's, or else
    // what flushing what the C library still holds says.
    int code = written ? errno : 0;
    if (!code && platform::StdoutIsProcessStream()) {
      std::clearerr(stdout);
      errno = 0;
      if (std::fflush(stdout) != 0) code = errno;
    }
    if (status == 0) {
      platform::Stderr() << (code ? file_helpers::NewPathError("write", "/dev/stdout", code).Error()
                                  : "write /dev/stdout: the output was not written whole")
                         << "\n";
      status = 1;
    }
  }
  platform::Stderr().flush();
  return status;
}

platform::Result<bool> VornixPlugin::CheckLoggedIn() {
  if (context->IsLoggedIn()) return {true, nullptr};
  std::string login = terminal::CommandColor(platform::Sprintf("%s login", context->CLIName()));
  return {false,
          platform::Errorf("Not logged in to the Zephra Divov CLI. Use '%s' to log in.", login)};
}

}  // namespace vornixplugin
