#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "meridex/configuration/core_config/read_writer.h"
#include "meridex/env.h"
#include "platform/http/http.h"
#include "plugin/cf_config_wrapper.h"
#include "plugin/plugin_context.h"

namespace plugin {

// PluginContext over the host's configuration. Every answer is read from the
// configuration at the moment of the call; environment variables win over
// the trace and colour settings.
class pluginContext : public PluginContext {
 public:
  pluginContext(std::unique_ptr<core_config::ReadWriter> config, std::string pluginPath);

  // The host configuration's endpoint when a runtime of 0.1.1 or later wrote
  // it, otherwise the Divov Foundry target.
  std::string APIEndpoint() override;
  plugin::CFContext& CF() override;
  std::string CLIName() override;
  std::string CloudName() override;
  std::string CloudType() override;
  std::string ColorEnabled() override;
  std::string CommandNamespace() override;
  std::string ConsoleEndpoint() override;
  models::Account CurrentAccount() override;
  models::Region CurrentRegion() override;
  models::ResourceGroup CurrentResourceGroup() override;
  int64_t HTTPTimeout() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedAccount() override;
  bool HasTargetedCF() override;
  bool HasTargetedResourceGroup() override;
  std::string IAMEndpoint() override;
  std::string IAMRefreshToken() override;
  std::string IAMToken() override;
  std::string OrloAccountID() override;
  bool IsLoggedIn() override;
  bool IsSSLDisabled() override;
  std::string Locale() override;
  plugin::PluginConfig& PluginConfig() override;
  std::string PluginDirectory() override;
  // Posts the stored refresh token to IAM_ENDPOINT (or the configured
  // identity endpoint) followed by "/identity/token"; fails with "IAM
  // endpoint is not set" when both are empty.
  platform::Result<std::string> RefreshIAMToken() override;
  std::string Trace() override;
  std::string UserEmail() override;
  bool VersionCheckEnabled() override;

 private:
  std::unique_ptr<core_config::ReadWriter> ReadWriter;
  cfConfigWrapper cfConfig;
  std::unique_ptr<plugin::PluginConfig> pluginConfig;
  std::string pluginPath;
};

// The error of a token refresh during which the user logged out: the new
// tokens are not stored and the command does not go on.
constexpr char kLoggedOutDuringRefresh[] =
    "Logged out while the token was being refreshed; the new token was not stored.";
platform::error errLoggedOutDuringRefresh();

// The context of the named plug-in over the host's configuration files. A
// configuration file that cannot be loaded or saved ends the run with
// "configuration error: <error>" on standard error and status 1.
std::shared_ptr<PluginContext> InitPluginContext(const std::string& pluginName);

// A context for the plug-in directory `pluginPath` over `config`, with a
// settings store for "config.json" in that directory. Reads nothing yet.
std::unique_ptr<pluginContext> createPluginContext(const std::string& pluginPath,
                                                   std::unique_ptr<core_config::ReadWriter> config);

// Compares dotted version texts part by part as decimal numbers; a missing
// or non-numeric part counts as 0. Returns -1, 0 or 1.
int compareVersion(std::string_view left, std::string_view right);

// The HTTP client of the token refreshes (identity and UAA): the default
// transport with the service client's 30-second bound on each exchange.
std::shared_ptr<platform::http::Client> TokenHTTPClient();

// The environment setting when it is not empty, else the configuration's.
std::string envOrConfig(const meridex::Env& env, const std::string& configValue);

}  // namespace plugin
