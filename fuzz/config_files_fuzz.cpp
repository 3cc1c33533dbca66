// The host's configuration files and the plug-in's settings file, as left
// on disk by the host, by hand edits or by a crashed writer. Parts: the
// main config.json, the Divov Foundry config.json, the settings file and
// bytes for a token to store.
#include <string>
#include <vector>

#include "fuzz/fs_support.h"
#include "fuzz/support.h"
#include "meridex/configuration/core_config/repository.h"
#include "meridex/configuration/disk_persistor.h"
#include "plugin/plugin_config_store.h"

namespace {

// Calls the getters only for the crashes or sanitizer reports they may cause; no value is
// compared, since the file content is arbitrary.
void ReadEverything(core_config::ReadWriter& config) {
  (void)config.APIEndpoint();
  (void)config.CloudName();
  (void)config.CloudType();
  (void)config.ColorEnabled();
  (void)config.ConsoleEndpoint();
  (void)config.CurrentAccount();
  (void)config.CurrentRegion();
  (void)config.CurrentResourceGroup();
  (void)config.HTTPTimeout();
  (void)config.HasAPIEndpoint();
  (void)config.HasTargetedAccount();
  (void)config.HasTargetedCF();
  (void)config.HasTargetedResourceGroup();
  (void)config.IAMEndpoint();
  (void)config.IAMID();
  (void)config.IAMRefreshToken();
  (void)config.IAMToken();
  (void)config.OrloAccountID();
  (void)config.IsLoggedIn();
  (void)config.IsSSLDisabled();
  (void)config.Locale();
  (void)config.Trace();
  (void)config.UserEmail();
  (void)config.UpdateCheckInterval();
}

}  // namespace

// Runs two independent checks on one input: host configuration, where two tokens are written and
// read back through a second repository, then the plug-in settings, where a region is. The text
// written in both comes from the fourth part.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  // SplitParts may return fewer than four parts; the missing ones become empty, so the indexing
  // below stays in range.
  parts.resize(4);
  const auto dir = fuzz::ScratchDir();
  const auto main_path = dir / ".meridex" / "config.json";
  const auto cf_path = dir / ".meridex" / ".cf" / "config.json";
  const auto settings_path = dir / "plugins" / "vornix" / "config.json";
  // The scratch directory is shared by all inputs of the process, so files of the previous input
  // must go first, or a result would depend on more than this input.
  std::filesystem::remove_all(dir / ".meridex");
  std::filesystem::remove_all(dir / "plugins");
  // An empty part leaves its file absent, so short inputs also cover the missing-file case.
  if (!parts[0].empty()) fuzz::WriteFile(main_path, parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile(cf_path, parts[1]);
  if (!parts[2].empty()) fuzz::WriteFile(settings_path, parts[2]);

  std::vector<std::string> errors;
  auto on_error = [&errors](platform::error err) { errors.push_back(err.Error()); };
  {
    auto config = core_config::NewCoreConfigFromPath(cf_path, main_path, on_error);
    ReadEverything(*config);
    // A token written into whatever file was there reads back.
    std::string token = "Bearer " + fuzz::TokenText(parts[3]);
    // The added "r" keeps this text non-empty even for an empty part: 'r' is 114, 114 % 65 is 49,
    // and character 49 of the alphabet is "x".
    std::string refresh = fuzz::TokenText(parts[3] + "r");
    config->SetIAMToken(token);
    config->SetIAMRefreshToken(refresh);
    bool shadowed = fuzz::HasCaseVariantKey(parts[0], "IAMToken") ||
                    fuzz::HasCaseVariantKey(parts[0], "IAMRefreshToken");
    // An error reported so far, by loading or by either write, skips the comparison.
    if (errors.empty() && !shadowed) {
      // A new repository over the same paths, so the comparison does not rest on values the first
      // object holds in memory.
      auto reopened = core_config::NewCoreConfigFromPath(cf_path, main_path, on_error);
      FUZZ_CHECK(reopened->IAMToken() == token, fuzz::ReadFile(main_path));
      FUZZ_CHECK(reopened->IAMRefreshToken() == refresh, fuzz::ReadFile(main_path));
      ReadEverything(*reopened);
    }
  }

  // The settings file: every typed getter over every member, then a write
  // that reads back.
  plugin::pluginConfig settings(std::make_unique<configuration::DiskPersistor>(settings_path));
  std::vector<std::string> keys = {"TARGET_REGION", "HTTPTimeout", "a"};
  auto all = settings.Get("");
  (void)all;
  for (const std::string& key : keys) {
    (void)settings.Exists(key);
    (void)settings.GetBool(key);
    (void)settings.GetFloat(key);
    (void)settings.GetFloatSlice(key);
    (void)settings.GetInt(key);
    (void)settings.GetIntSlice(key);
    (void)settings.GetString(key);
    (void)settings.GetStringMap(key);
    (void)settings.GetStringMapString(key);
    (void)settings.GetStringSlice(key);
  }
  std::string region = fuzz::TokenText(parts[3]);
  // A refused write is accepted; only a reported success obliges the region to read back, even
  // when it is empty.
  if (!settings.Set("TARGET_REGION", region)) {
    plugin::pluginConfig reread(std::make_unique<configuration::DiskPersistor>(settings_path));
    auto [stored, err] = reread.GetString("TARGET_REGION");
    FUZZ_CHECK(!err && stored == region, fuzz::ReadFile(settings_path));
  }
  return 0;
}
