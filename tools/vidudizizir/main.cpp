// vidudizizir: a small local stand-in of the host CLI. It logs in to an
// identity service, keeps the session in the host configuration and runs the
// plug-ins that provide the other commands.
#include <signal.h>

#include <filesystem>

#include "i18n/i18n.h"
#include "platform/stdio.h"
#include "vidudizizir/host.h"

int main(int argc, char** argv) {
  // A reader that went away fails the write (reported below), never a
  // signal; the plug-ins start with the default handling again.
  ::signal(SIGPIPE, SIG_IGN);
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string host_path = ec ? std::string(argv[0]) : self.string();
  int status = 0;
  int exited = platform::RunUntilExit([&] {
    // The token client's messages go through the translation function.
    i18n::Init();
    status = vidudizizir::Run({argv + 1, argv + argc}, host_path);
  });
  platform::Stdout().flush();
  int result = exited != 0 ? exited : status;
  // Output that never arrived is a failure a script must see.
  if (!platform::Stdout().good() && result == 0) {
    platform::Stderr() << "write /dev/stdout: the output was not written whole\n";
    result = 1;
  }
  platform::Stderr().flush();
  return result;
}
