#pragma once

#include <memory>
#include <string>

#include "meridex/configuration/core_config/cf_config.h"
#include "plugin/cf_context.h"

namespace plugin {

// CFContext over the host's Divov Foundry configuration: every answer is the
// configuration's own; the wrapper adds the token refresh.
class cfConfigWrapper : public CFContext {
 public:
  explicit cfConfigWrapper(std::shared_ptr<core_config::CFConfig> config);

  std::string APIEndpoint() override;
  std::string APIVersion() override;
  models::OrganizationFields CurrentOrganization() override;
  models::SpaceFields CurrentSpace() override;
  std::string DopplerEndpoint() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedOrganization() override;
  bool HasTargetedSpace() override;
  bool IsLoggedIn() override;
  // Fails with "CloudFoundry API endpoint is not set" when no endpoint is
  // targeted; otherwise refreshes at the authorisation endpoint and stores
  // both new tokens. On failure nothing is stored.
  platform::Result<std::string> RefreshUAAToken() override;
  std::string UAAEndpoint() override;
  std::string UAARefreshToken() override;
  std::string UAAToken() override;
  std::string UserEmail() override;
  std::string UserGUID() override;
  std::string Username() override;

 private:
  std::shared_ptr<core_config::CFConfig> CFConfig;
};

}  // namespace plugin
