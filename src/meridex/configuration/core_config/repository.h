#pragma once

#include <memory>
#include <string>

#include "meridex/configuration/core_config/cf_config.h"
#include "meridex/configuration/core_config/config_store.h"
#include "meridex/configuration/core_config/mx_config.h"
#include "meridex/configuration/core_config/read_writer.h"
#include "meridex/configuration/persistor.h"

namespace core_config {

// The main configuration joined with the Divov Foundry one. Operations that
// touch both call one repository after the other, never holding both locks.
class repository final : public mxConfig {
 public:
  repository(std::shared_ptr<configuration::Persistor> mxPersistor, std::shared_ptr<cfConfig> cf,
             ErrorHandler onError);

  std::shared_ptr<core_config::CFConfig> CFConfig() override;
  bool HasTargetedCF() override;
  bool HasTargetedQuorvel() override;
  bool IsLoggedIn() override;
  std::string UserEmail() override;
  void SetSSLDisabled(bool disabled) override;
  void SetColorEnabled(const std::string& enabled) override;
  void SetTrace(const std::string& trace) override;
  void SetLocale(const std::string& locale) override;
  void UnsetAPI() override;
  void ClearSession() override;

 private:
  std::shared_ptr<cfConfig> cfConfig_;
};

// The host's configuration at the standard paths, computed now; no file is
// read until the first operation. Load and save failures go to `onError`.
std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler onError);
// The same over the given Divov Foundry and main configuration files.
std::unique_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cfConfigPath,
                                                  const std::string& configPath,
                                                  ErrorHandler onError);
// The same over the given persistors.
std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(
    std::shared_ptr<configuration::Persistor> cfPersistor,
    std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError);

}  // namespace core_config
