#pragma once

#include <memory>
#include <string>

#include "meridex/configuration/core_config/cf_config_data.h"
#include "meridex/configuration/core_config/config_store.h"
#include "meridex/configuration/persistor.h"
#include "meridex/models/organization_fields.h"
#include "meridex/models/space_fields.h"

namespace core_config {

// The Divov Foundry configuration: target, tokens, organisation and space.
// Getters read the file on first use; setters write the whole file, except
// the token setters, which change only their member and keep members this
// record does not know.
class CFConfig {
 public:
  virtual ~CFConfig() = default;

  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  // Empties both tokens and resets organisation (quota included) and space.
  virtual void ClearSession() = 0;
  virtual models::OrganizationFields CurrentOrganization() = 0;
  virtual models::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  // Both the target and the API version are set.
  virtual bool HasAPIEndpoint() = 0;
  // The organisation has a GUID and a name.
  virtual bool HasTargetedOrganization() = 0;
  // The space has a GUID and a name.
  virtual bool HasTargetedSpace() = 0;
  // An access token is stored.
  virtual bool IsLoggedIn() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string MinCFCLIVersion() = 0;
  virtual std::string MinRecommendedCFCLIVersion() = 0;
  virtual std::string RoutingAPIEndpoint() = 0;
  virtual std::string SSHOAuthClient() = 0;
  virtual void SetAPIEndpoint(const std::string& endpoint) = 0;
  virtual void SetAPIVersion(const std::string& version) = 0;
  virtual void SetAuthenticationEndpoint(const std::string& endpoint) = 0;
  virtual void SetDopplerEndpoint(const std::string& endpoint) = 0;
  virtual void SetLoggregatorEndpoint(const std::string& endpoint) = 0;
  virtual void SetMinCFCLIVersion(const std::string& version) = 0;
  virtual void SetMinRecommendedCFCLIVersion(const std::string& version) = 0;
  virtual void SetOrganization(const models::OrganizationFields& organization) = 0;
  virtual void SetRoutingAPIEndpoint(const std::string& endpoint) = 0;
  virtual void SetSSHOAuthClient(const std::string& client) = 0;
  virtual void SetSpace(const models::SpaceFields& space) = 0;
  virtual void SetUAAEndpoint(const std::string& endpoint) = 0;
  virtual void SetUAARefreshToken(const std::string& token) = 0;
  virtual void SetUAAToken(const std::string& token) = 0;
  // Stores the tokens of a refresh made with the refresh token `used`, as
  // ReadWriter::StoreRefreshedIAMTokens does for the main file.
  virtual TokenStore StoreRefreshedUAATokens(const std::string& used, const std::string& token,
                                             const std::string& refreshToken) = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  // Empties the target, API version and the five service endpoints.
  virtual void UnsetAPI() = 0;
  // Claims of the stored access token; empty when it does not decode.
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

// The Divov Foundry configuration over one persistor.
class cfConfig : public CFConfig {
 public:
  cfConfig(CFConfigData data, std::shared_ptr<configuration::Persistor> persistor,
           ErrorHandler onError);

  std::string APIEndpoint() override;
  std::string APIVersion() override;
  std::string AuthenticationEndpoint() override;
  void ClearSession() override;
  models::OrganizationFields CurrentOrganization() override;
  models::SpaceFields CurrentSpace() override;
  std::string DopplerEndpoint() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedOrganization() override;
  bool HasTargetedSpace() override;
  bool IsLoggedIn() override;
  std::string LoggregatorEndpoint() override;
  std::string MinCFCLIVersion() override;
  std::string MinRecommendedCFCLIVersion() override;
  std::string RoutingAPIEndpoint() override;
  std::string SSHOAuthClient() override;
  void SetAPIEndpoint(const std::string& endpoint) override;
  void SetAPIVersion(const std::string& version) override;
  void SetAuthenticationEndpoint(const std::string& endpoint) override;
  void SetDopplerEndpoint(const std::string& endpoint) override;
  void SetLoggregatorEndpoint(const std::string& endpoint) override;
  void SetMinCFCLIVersion(const std::string& version) override;
  void SetMinRecommendedCFCLIVersion(const std::string& version) override;
  void SetOrganization(const models::OrganizationFields& organization) override;
  void SetRoutingAPIEndpoint(const std::string& endpoint) override;
  void SetSSHOAuthClient(const std::string& client) override;
  void SetSpace(const models::SpaceFields& space) override;
  void SetUAAEndpoint(const std::string& endpoint) override;
  void SetUAARefreshToken(const std::string& token) override;
  void SetUAAToken(const std::string& token) override;
  TokenStore StoreRefreshedUAATokens(const std::string& used, const std::string& token,
                                     const std::string& refreshToken) override;
  std::string UAAEndpoint() override;
  std::string UAARefreshToken() override;
  std::string UAAToken() override;
  void UnsetAPI() override;
  std::string UserEmail() override;
  std::string UserGUID() override;
  std::string Username() override;

  // Preferences the host keeps in both files; each is a full write.
  void SetSSLDisabled(bool disabled);
  void SetTrace(const std::string& trace);
  void SetColorEnabled(const std::string& enabled);
  void SetLocale(const std::string& locale);

 private:
  ConfigStore<CFConfigData> store_;
};

// The Divov Foundry configuration over `persistor`; nothing is read yet.
// A file that does not exist yet will be created listing the community
// plug-in repository.
std::shared_ptr<cfConfig> createCFConfigFromPersistor(
    std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError);

}  // namespace core_config
