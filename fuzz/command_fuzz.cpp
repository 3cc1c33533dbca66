// Whole `vx ...` runs in-process: the command line (first part, one word a
// line), the host's config.json (second), the plug-in's settings file
// (third) and the answers of the identity service and the service (the
// rest, in the order asked for). The run must end by returning or by an
// exit request, and the token it sent is the one stored.
#include <stdlib.h>

#include <string>
#include <vector>

#include "cmd/root.h"
#include "fuzz/fs_support.h"
#include "fuzz/support.h"
#include "i18n/i18n.h"
#include "meridex/configuration/core_config/repository.h"
#include "meridex/terminal/color.h"
#include "platform/stdio.h"
#include "plugin/start.h"
#include "vornix_plugin.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const auto home = fuzz::ScratchDir();
  ::setenv("VIDUDIZIZIR_HOME", home.c_str(), 1);
  ::setenv("IAM_ENDPOINT", "https://iam.test", 1);
  ::setenv("VX_PRIVATE_ADDR", "https://vx.test", 1);
  ::setenv("VX_INSTANCE_ID", "00112233-4455-6677-8899-aabbccddeeff", 1);
  ::unsetenv("VIDUDIZIZIR_API_KEY");
  ::unsetenv("MERIDEX_API_KEY");
  ::unsetenv("VX_SKIP_VERIFY");
  i18n::Init();
  terminal::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 12);
  parts.resize(std::max<size_t>(parts.size(), 3));
  std::vector<std::string> args = fuzz::Lines(parts[0]);
  if (args.size() > 24) args.resize(24);
  const auto home = fuzz::ScratchDir();
  const auto config_dir = home / ".meridex";
  const auto config_path = config_dir / "config.json";
  std::filesystem::remove_all(config_dir);
  std::filesystem::remove_all(home / ".vidudizizir");
  if (!parts[1].empty()) fuzz::WriteFile(config_path, parts[1]);
  if (!parts[2].empty()) fuzz::WriteFile(config_dir / "plugins" / "vornix" / "config.json", parts[2]);
  fuzz::SetTransportAnswers(std::vector<std::string>(parts.begin() + 3, parts.end()));

  cmd::vxInstanceID.clear();
  platform::ProcessArgs().assign({"vornix"});
  {
    platform::CapturedStdio stdio;
    vornixplugin::VornixPlugin vornix;
    (void)platform::RunUntilExit([&] { plugin::StartWithArgs(vornix, args); });
  }

  // The authorization sent to the service is the token stored for the next run.
  auto transport = fuzz::CurrentTransport();
  std::string sent;
  for (size_t i = 0; i < transport->paths.size(); ++i) {
    if (transport->paths[i] != "/identity/token") sent = transport->authorizations[i];
  }
  bool shadowed = fuzz::HasCaseVariantKey(parts[1], "IAMToken");
  if (!sent.empty() && !shadowed) {
    std::vector<std::string> errors;
    auto config = core_config::NewCoreConfigFromPath(
        (config_dir / ".cf" / "config.json").string(), config_path.string(),
        [&errors](platform::error err) { errors.push_back(err.Error()); });
    std::string stored = config->IAMToken();
    FUZZ_CHECK(errors.empty() && stored == sent,
               "sent " + sent + "\nstored " + stored + "\n" + fuzz::ReadFile(config_path));
  }
  return 0;
}
