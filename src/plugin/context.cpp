/*
 * Answers a plug-in's questions about the host's login state by passing them to the host
 * configuration, with a few rules on top. Environment settings win for trace and colour, and the
 * API endpoint depends on the version recorded in the configuration. InitPluginContext opens the
 * configuration and createPluginContext hands it to a pluginContext, which owns it together with
 * the plug-in's settings store. RefreshIAMToken sends the stored refresh token to the identity
 * service and writes the new tokens back through the same configuration.
 */
#include "plugin/context.h"

#include <algorithm>
#include <vector>

#include "meridex/authentication/iam_auth_repository.h"
#include "meridex/configuration/config_helpers/config_helpers.h"
#include "meridex/configuration/config_helpers/path.h"
#include "meridex/configuration/core_config/repository.h"
#include "meridex/configuration/disk_persistor.h"
#include "platform/os.h"
#include "platform/printable.h"
#include "platform/stdio.h"
#include "platform/strconv.h"
#include "plugin/plugin_config_store.h"

namespace plugin {

namespace {

// The host's configuration cannot be read or written: nothing the plug-in
// would do after that could be trusted.
void stopOnConfigurationError(platform::error err) {
  platform::Stderr() << "configuration error: " << platform::EscapeControls(err.Error()) << "\n";
  platform::Exit(1);
}

// The parts are views into `text`, which must outlive them. There is always at least one part: an
// empty text gives one empty part, and "1..2" gives "1", "" and "2".
std::vector<std::string_view> SplitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A part past the end counts as 0, which makes "1.2" equal to "1.2.0". So does a part that does
// not parse, which puts "1.2-beta" below "1.2".
int64_t VersionPart(const std::vector<std::string_view>& parts, size_t i) {
  if (i >= parts.size()) return 0;
  auto [value, err] = platform::ParseInt(parts[i], 10, 64);
  return err ? 0 : value;
}

}  // namespace

platform::error errLoggedOutDuringRefresh() {
  return platform::error::New(kLoggedOutDuringRefresh);
}

// The first differing part decides, compared as a number: "0.10.0" is above "0.9.9" because 10 >
// 9, where a comparison of the texts would say the opposite.
int compareVersion(std::string_view left, std::string_view right) {
  std::vector<std::string_view> a = SplitDots(left);
  std::vector<std::string_view> b = SplitDots(right);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    int64_t x = VersionPart(a, i);
    int64_t y = VersionPart(b, i);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

std::shared_ptr<platform::http::Client> TokenHTTPClient() {
  // The same bound as the service client's exchanges: a silent or trickling
  // identity service must not hold every command for ever.
  auto client = std::make_shared<platform::http::Client>();
  client->timeout = std::chrono::seconds(30);
  return client;
}

// A variable set to the empty string counts as unset, so the environment can replace a configured
// value but not blank it.
std::string envOrConfig(const meridex::Env& env, const std::string& configValue) {
  std::string value = env.Get();
  return value.empty() ? configValue : value;
}

// Configuration errors go to the callback, which ends the process, so no error is returned beside
// the context.
std::shared_ptr<PluginContext> InitPluginContext(const std::string& pluginName) {
  std::unique_ptr<core_config::ReadWriter> config =
      core_config::NewCoreConfig(stopOnConfigurationError);
  return createPluginContext(config_helpers::PluginDir(pluginName), std::move(config));
}

std::unique_ptr<pluginContext> createPluginContext(
    const std::string& pluginPath, std::unique_ptr<core_config::ReadWriter> config) {
  return std::make_unique<pluginContext>(std::move(config), pluginPath);
}

// Members are initialised in the order of their declaration, and two steps rely on it.
// `ReadWriter` must come before `cfConfig`, which is built from it, as the parameter `config` is
// already moved from. `pluginPath` must come last: inside the initialisers the name means the
// parameter, and moving it earlier would leave nothing reliable to join with "config.json".
pluginContext::pluginContext(std::unique_ptr<core_config::ReadWriter> config,
                             std::string pluginPath)
    : ReadWriter(std::move(config)),
      cfConfig(ReadWriter->CFConfig()),
      pluginConfig(
          std::make_unique<plugin::pluginConfig>(std::make_unique<configuration::DiskPersistor>(
              config_helpers::JoinPath(pluginPath, "config.json")))),
      pluginPath(std::move(pluginPath)) {}

// A recorded version of "0.1.1" or "0.2" takes the host's endpoint; "0.1.0" or an empty version,
// which compares as 0, takes the Divov Foundry one.
std::string pluginContext::APIEndpoint() {
  if (compareVersion(ReadWriter->SDKVersion(), "0.1.1") >= 0) return ReadWriter->APIEndpoint();
  return cfConfig.APIEndpoint();
}

// Goes through APIEndpoint so that both follow the same choice by version.
bool pluginContext::HasAPIEndpoint() { return !APIEndpoint().empty(); }

// The reference is to a member, so it is valid only as long as this context lives.
plugin::CFContext& pluginContext::CF() { return cfConfig; }
bool pluginContext::HasTargetedCF() { return ReadWriter->HasTargetedCF(); }

std::string pluginContext::PluginDirectory() { return pluginPath; }
plugin::PluginConfig& pluginContext::PluginConfig() { return *pluginConfig; }

std::string pluginContext::Trace() { return envOrConfig(meridex::EnvTrace, ReadWriter->Trace()); }
std::string pluginContext::ColorEnabled() {
  return envOrConfig(meridex::EnvColor, ReadWriter->ColorEnabled());
}
// The stored setting is a switch for turning the check off, hence the negation.
bool pluginContext::VersionCheckEnabled() { return !ReadWriter->CheckCLIVersionDisabled(); }
std::string pluginContext::CommandNamespace() { return meridex::EnvPluginNamespace.Get(); }
std::string pluginContext::CLIName() { return meridex::EnvCLIName.Get(); }

// An unset and an empty IAM_ENDPOINT both fall back to the configured endpoint, and nothing is
// sent when that is empty too.
platform::Result<std::string> pluginContext::RefreshIAMToken() {
  std::string endpoint = platform::Getenv("IAM_ENDPOINT");
  if (endpoint.empty()) endpoint = ReadWriter->IAMEndpoint();
  if (endpoint.empty()) return {"", platform::error::New("IAM endpoint is not set")};
  // Plain concatenation: an endpoint ending in "/" yields "//identity/token".
  rest::Client client;
  client.HTTPClient = TokenHTTPClient();
  std::unique_ptr<authentication::IAMAuthRepository> iam = authentication::NewIAMAuthRepository(
      authentication::IAMConfig{.TokenEndpoint = endpoint + "/identity/token"}, std::move(client));
  // Kept in a variable so that the store is given the very token that was sent. Reading it again
  // after the request would miss a logout or login made in between.
  const std::string used = ReadWriter->IAMRefreshToken();
  auto [token, err] = iam->RefreshToken(used);
  // Returning before the store leaves the old tokens in place when the refresh fails.
  if (err) return {"", err};
  // Both tokens in one write, and none over a logout or another login made
  // while the refresh was on its way.
  core_config::TokenStore stored =
      ReadWriter->StoreRefreshedIAMTokens(used, token.Text(), token.RefreshToken);
  // Only a logout becomes an error here; after any other outcome of the store the caller gets the
  // new access token.
  if (stored == core_config::TokenStore::kLoggedOut) return {"", errLoggedOutDuringRefresh()};
  return {token.Text(), nullptr};
}

// The host configuration's own answers.
std::string pluginContext::CloudName() { return ReadWriter->CloudName(); }
std::string pluginContext::CloudType() { return ReadWriter->CloudType(); }
std::string pluginContext::ConsoleEndpoint() { return ReadWriter->ConsoleEndpoint(); }
models::Account pluginContext::CurrentAccount() { return ReadWriter->CurrentAccount(); }
models::Region pluginContext::CurrentRegion() { return ReadWriter->CurrentRegion(); }
models::ResourceGroup pluginContext::CurrentResourceGroup() {
  return ReadWriter->CurrentResourceGroup();
}
int64_t pluginContext::HTTPTimeout() { return ReadWriter->HTTPTimeout(); }
bool pluginContext::HasTargetedAccount() { return ReadWriter->HasTargetedAccount(); }
bool pluginContext::HasTargetedResourceGroup() { return ReadWriter->HasTargetedResourceGroup(); }
// The configured value alone: the IAM_ENDPOINT override applies to RefreshIAMToken but not here,
// so the two can differ.
std::string pluginContext::IAMEndpoint() { return ReadWriter->IAMEndpoint(); }
std::string pluginContext::IAMRefreshToken() { return ReadWriter->IAMRefreshToken(); }
// Returned by value, so a copy taken before RefreshIAMToken keeps the old token.
std::string pluginContext::IAMToken() { return ReadWriter->IAMToken(); }
std::string pluginContext::OrloAccountID() { return ReadWriter->OrloAccountID(); }
bool pluginContext::IsLoggedIn() { return ReadWriter->IsLoggedIn(); }
bool pluginContext::IsSSLDisabled() { return ReadWriter->IsSSLDisabled(); }
std::string pluginContext::Locale() { return ReadWriter->Locale(); }
std::string pluginContext::UserEmail() { return ReadWriter->UserEmail(); }

}  // namespace plugin
