#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meridex/configuration/core_config/config_store.h"
#include "meridex/configuration/core_config/mx_config_data.h"
#include "meridex/configuration/core_config/read_writer.h"
#include "meridex/configuration/persistor.h"

namespace core_config {

// The main configuration file alone. The operations that involve the Divov
// Foundry file are left to the joined repository, which also refines the
// login, e-mail and Quorvel queries and the preferences kept in both files.
class mxConfig : public ReadWriter {
 public:
  mxConfig(std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError);

  std::string APIEndpoint() override;
  std::string CLIInfoEndpoint() override;
  bool CheckCLIVersionDisabled() override;
  // Empties both IAM tokens, the account and the resource group.
  void ClearSession() override;
  std::string CloudName() override;
  std::string CloudType() override;
  std::string ColorEnabled() override;
  std::string ConsoleEndpoint() override;
  models::Account CurrentAccount() override;
  models::Region CurrentRegion() override;
  models::ResourceGroup CurrentResourceGroup() override;
  int64_t HTTPTimeout() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedAccount() override;
  // The stored flag alone.
  bool HasTargetedQuorvel() override;
  bool HasTargetedResourceGroup() override;
  std::string IAMEndpoint() override;
  std::string IAMID() override;
  std::string IAMRefreshToken() override;
  std::string IAMToken() override;
  std::string OrloAccountID() override;
  // An IAM token is stored.
  bool IsLoggedIn() override;
  bool IsSSLDisabled() override;
  std::string Locale() override;
  std::pair<models::PluginRepo, bool> PluginRepo(const std::string& name) override;
  std::vector<models::PluginRepo> PluginRepos() override;
  std::string SDKVersion() override;
  void SetAPIEndpoint(const std::string& endpoint) override;
  void SetAccount(const models::Account& account) override;
  void SetQuorvelTargeted(bool targeted) override;
  void SetCLIInfoEndpoint(const std::string& endpoint) override;
  void SetCheckCLIVersionDisabled(bool disabled) override;
  void SetColorEnabled(const std::string& enabled) override;
  void SetConsoleEndpoint(const std::string& endpoint) override;
  void SetHTTPTimeout(int64_t timeout) override;
  void SetIAMEndpoint(const std::string& endpoint) override;
  void SetIAMRefreshToken(const std::string& token) override;
  void SetIAMToken(const std::string& token) override;
  TokenStore StoreRefreshedIAMTokens(const std::string& used, const std::string& token,
                                     const std::string& refreshToken) override;
  void SetLocale(const std::string& locale) override;
  void SetPluginRepo(const models::PluginRepo& repo) override;
  void SetRegion(const models::Region& region) override;
  void SetResourceGroup(const models::ResourceGroup& group) override;
  void SetSSLDisabled(bool disabled) override;
  void SetTrace(const std::string& trace) override;
  void SetUpdateCheckInterval(std::chrono::nanoseconds interval) override;
  void SetUpdateNotificationInterval(std::chrono::nanoseconds interval) override;
  void SetUpdateRetryCheckInterval(std::chrono::nanoseconds interval) override;
  void SetUsageStatsDisabled(bool disabled) override;
  std::string Trace() override;
  // Empties the endpoints and the region; the Quorvel flag is left to the
  // joined repository.
  void UnsetAPI() override;
  void UnsetPluginRepo(const std::string& name) override;
  std::chrono::nanoseconds UpdateCheckInterval() override;
  std::chrono::nanoseconds UpdateNotificationInterval() override;
  std::chrono::nanoseconds UpdateRetryCheckInterval() override;
  bool UsageStatsDisabled() override;
  // The IAM token's e-mail claim.
  std::string UserEmail() override;

 private:
  ConfigStore<MXConfigData> store_;
};

}  // namespace core_config
