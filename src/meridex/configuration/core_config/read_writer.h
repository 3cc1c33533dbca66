#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meridex/configuration/core_config/cf_config.h"
#include "meridex/models/account.h"
#include "meridex/models/plugin_repo.h"
#include "meridex/models/region.h"
#include "meridex/models/resource_group.h"

namespace core_config {

// The host's configuration as the plug-in sees it: the main file's login
// session, targets and preferences joined with the Divov Foundry file.
// Getters read the files on first use; setters write the whole file, except
// the IAM token setters, which change only their member and keep members
// the record does not know. No operation returns an error: load and save
// failures go to the error handler given at construction.
class ReadWriter {
 public:
  virtual ~ReadWriter() = default;

  virtual std::string APIEndpoint() = 0;
  virtual std::shared_ptr<core_config::CFConfig> CFConfig() = 0;
  virtual std::string CLIInfoEndpoint() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  // Logs out of both files: tokens, account, resource group, organisation
  // and space go; region, endpoints and preferences stay.
  virtual void ClearSession() = 0;
  // "meridex", "staging", a foreign cloud's own name, or "" (from the
  // region identifier).
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual models::Account CurrentAccount() = 0;
  virtual models::Region CurrentRegion() = 0;
  virtual models::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  // The account has a GUID.
  virtual bool HasTargetedAccount() = 0;
  // The Divov Foundry configuration has a target and an API version.
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedQuorvel() = 0;
  // The resource group has a GUID and a name.
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  // Claims of the stored IAM token; empty when it does not decode.
  virtual std::string IAMID() = 0;
  virtual std::string IAMRefreshToken() = 0;
  // "<type> <token>" as stored.
  virtual std::string IAMToken() = 0;
  virtual std::string OrloAccountID() = 0;
  // An IAM token is stored, or else a Divov Foundry access token.
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  // The first repository whose name matches ignoring case, and whether
  // there was one.
  virtual std::pair<models::PluginRepo, bool> PluginRepo(const std::string& name) = 0;
  virtual std::vector<models::PluginRepo> PluginRepos() = 0;
  // The runtime version that last wrote the whole main file.
  virtual std::string SDKVersion() = 0;
  virtual void SetAPIEndpoint(const std::string& endpoint) = 0;
  virtual void SetAccount(const models::Account& account) = 0;
  virtual void SetQuorvelTargeted(bool targeted) = 0;
  virtual void SetCLIInfoEndpoint(const std::string& endpoint) = 0;
  virtual void SetCheckCLIVersionDisabled(bool disabled) = 0;
  virtual void SetColorEnabled(const std::string& enabled) = 0;
  virtual void SetConsoleEndpoint(const std::string& endpoint) = 0;
  virtual void SetHTTPTimeout(int64_t timeout) = 0;
  virtual void SetIAMEndpoint(const std::string& endpoint) = 0;
  virtual void SetIAMRefreshToken(const std::string& token) = 0;
  virtual void SetIAMToken(const std::string& token) = 0;
  // Stores the tokens of a refresh made with the refresh token `used`: both
  // in one raw write, and only when the file still holds `used` (read again
  // under the file's lock). See ConfigStore::storeTokens.
  virtual TokenStore StoreRefreshedIAMTokens(const std::string& used, const std::string& token,
                                             const std::string& refreshToken) = 0;
  virtual void SetLocale(const std::string& locale) = 0;
  // Appends, even when a repository of that name is listed already.
  virtual void SetPluginRepo(const models::PluginRepo& repo) = 0;
  virtual void SetRegion(const models::Region& region) = 0;
  virtual void SetResourceGroup(const models::ResourceGroup& group) = 0;
  virtual void SetSSLDisabled(bool disabled) = 0;
  virtual void SetTrace(const std::string& trace) = 0;
  virtual void SetUpdateCheckInterval(std::chrono::nanoseconds interval) = 0;
  virtual void SetUpdateNotificationInterval(std::chrono::nanoseconds interval) = 0;
  virtual void SetUpdateRetryCheckInterval(std::chrono::nanoseconds interval) = 0;
  virtual void SetUsageStatsDisabled(bool disabled) = 0;
  virtual std::string Trace() = 0;
  // Forgets the targeted cloud in both files; tokens, account and resource
  // group stay.
  virtual void UnsetAPI() = 0;
  // Removes the first repository whose lower-cased name matches.
  virtual void UnsetPluginRepo(const std::string& name) = 0;
  virtual std::chrono::nanoseconds UpdateCheckInterval() = 0;
  virtual std::chrono::nanoseconds UpdateNotificationInterval() = 0;
  virtual std::chrono::nanoseconds UpdateRetryCheckInterval() = 0;
  virtual bool UsageStatsDisabled() = 0;
  // The IAM token's e-mail claim, or else the Divov Foundry token's.
  virtual std::string UserEmail() = 0;
};

}  // namespace core_config
