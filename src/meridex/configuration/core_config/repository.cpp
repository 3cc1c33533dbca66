/*
 * Joins the main configuration with the Divov Foundry one behind the ReadWriter interface. Queries
 * ask the main part first and turn to the other only when its answer is needed, while shared
 * preferences, logout and target removal go to both in turn. The factory functions build on each
 * other: standard paths, then given paths, then persistors.
 */
#include "meridex/configuration/core_config/repository.h"

#include "meridex/configuration/config_helpers/config_helpers.h"
#include "meridex/configuration/disk_persistor.h"

namespace core_config {

repository::repository(std::shared_ptr<configuration::Persistor> mxPersistor,
                       std::shared_ptr<cfConfig> cf, ErrorHandler onError)
    : mxConfig(std::move(mxPersistor), std::move(onError)), cfConfig_(std::move(cf)) {}

std::shared_ptr<core_config::CFConfig> repository::CFConfig() { return cfConfig_; }

bool repository::HasTargetedCF() { return cfConfig_->HasAPIEndpoint(); }

// The stored flag alone is not enough: it counts only while the Divov Foundry side has a target.
bool repository::HasTargetedQuorvel() { return HasTargetedCF() && mxConfig::HasTargetedQuorvel(); }

// A stored IAM token decides at once; the Divov Foundry configuration is consulted only without
// one.
bool repository::IsLoggedIn() { return mxConfig::IsLoggedIn() || cfConfig_->IsLoggedIn(); }

std::string repository::UserEmail() {
  std::string email = mxConfig::UserEmail();
  return email.empty() ? cfConfig_->UserEmail() : email;
}

void repository::SetSSLDisabled(bool disabled) {
  // The two calls are separate writes, so one file can take the new value while saving the other
  // fails.
  mxConfig::SetSSLDisabled(disabled);
  cfConfig_->SetSSLDisabled(disabled);
}

void repository::SetColorEnabled(const std::string& enabled) {
  mxConfig::SetColorEnabled(enabled);
  cfConfig_->SetColorEnabled(enabled);
}

void repository::SetTrace(const std::string& trace) {
  mxConfig::SetTrace(trace);
  cfConfig_->SetTrace(trace);
}

void repository::SetLocale(const std::string& locale) {
  mxConfig::SetLocale(locale);
  cfConfig_->SetLocale(locale);
}

void repository::UnsetAPI() {
  mxConfig::UnsetAPI();
  mxConfig::SetQuorvelTargeted(false);
  cfConfig_->UnsetAPI();
}

void repository::ClearSession() {
  mxConfig::ClearSession();
  cfConfig_->ClearSession();
}

std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler onError) {
  return NewCoreConfigFromPath(config_helpers::CFConfigFilePath(), config_helpers::ConfigFilePath(),
                               std::move(onError));
}

std::unique_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cfConfigPath,
                                                  const std::string& configPath,
                                                  ErrorHandler onError) {
  return NewCoreConfigFromPersistor(std::make_shared<configuration::DiskPersistor>(cfConfigPath),
                                    std::make_shared<configuration::DiskPersistor>(configPath),
                                    std::move(onError));
}

std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(
    std::shared_ptr<configuration::Persistor> cfPersistor,
    std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError) {
  // `onError` is passed on here and moved only in the next statement; the other order would hand
  // this half an emptied handler.
  std::shared_ptr<cfConfig> cf = createCFConfigFromPersistor(std::move(cfPersistor), onError);
  return std::make_unique<repository>(std::move(persistor), std::move(cf), std::move(onError));
}

}  // namespace core_config
