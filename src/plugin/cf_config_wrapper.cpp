/*
 * Answers questions about the Divov Foundry login from the shared configuration and adds a token
 * refresh over the network. RefreshUAAToken reads the stored refresh token, trades it for a new
 * pair and hands the pair back to the configuration, which may report a logout instead of storing
 * it. The getters keep no copy of their own, so they follow the configuration after a refresh.
 */
#include "plugin/cf_config_wrapper.h"

#include "meridex/authentication/uaa_repository.h"
#include "plugin/context.h"

namespace plugin {

cfConfigWrapper::cfConfigWrapper(std::shared_ptr<core_config::CFConfig> config)
    : CFConfig(std::move(config)) {}

platform::Result<std::string> cfConfigWrapper::RefreshUAAToken() {
  // Checked before a client is built, so an untargeted host gets the error without any request.
  if (!CFConfig->HasAPIEndpoint()) {
    return {"", platform::error::New("CloudFoundry API endpoint is not set")};
  }
  // The token is issued at the authorisation endpoint, not at UaaEndpoint.
  rest::Client client;
  client.HTTPClient = TokenHTTPClient();
  // The client moves into the repository, so its HTTP client must be set before this call.
  std::unique_ptr<authentication::UAARepository> uaa = authentication::NewUAARepository(
      authentication::UAAConfig{.UAAEndpoint = CFConfig->AuthenticationEndpoint()},
      std::move(client));
  // One local copy serves both the request and the store, so the store is told exactly which token
  // was spent even if the configuration changes during the exchange.
  const std::string used = CFConfig->UAARefreshToken();
  auto [token, err] = uaa->RefreshToken(used);
  if (err) return {"", err};
  core_config::TokenStore stored =
      CFConfig->StoreRefreshedUAATokens(used, token.Text(), token.RefreshToken);
  if (stored == core_config::TokenStore::kLoggedOut) return {"", errLoggedOutDuringRefresh()};
  return {token.Text(), nullptr};
}

// The Divov Foundry configuration's own answers.
std::string cfConfigWrapper::APIEndpoint() { return CFConfig->APIEndpoint(); }
std::string cfConfigWrapper::APIVersion() { return CFConfig->APIVersion(); }
models::OrganizationFields cfConfigWrapper::CurrentOrganization() {
  return CFConfig->CurrentOrganization();
}
models::SpaceFields cfConfigWrapper::CurrentSpace() { return CFConfig->CurrentSpace(); }
std::string cfConfigWrapper::DopplerEndpoint() { return CFConfig->DopplerEndpoint(); }
bool cfConfigWrapper::HasAPIEndpoint() { return CFConfig->HasAPIEndpoint(); }
bool cfConfigWrapper::HasTargetedOrganization() { return CFConfig->HasTargetedOrganization(); }
bool cfConfigWrapper::HasTargetedSpace() { return CFConfig->HasTargetedSpace(); }
bool cfConfigWrapper::IsLoggedIn() { return CFConfig->IsLoggedIn(); }
std::string cfConfigWrapper::UAAEndpoint() { return CFConfig->UAAEndpoint(); }
std::string cfConfigWrapper::UAARefreshToken() { return CFConfig->UAARefreshToken(); }
std::string cfConfigWrapper::UAAToken() { return CFConfig->UAAToken(); }
std::string cfConfigWrapper::UserEmail() { return CFConfig->UserEmail(); }
std::string cfConfigWrapper::UserGUID() { return CFConfig->UserGUID(); }
std::string cfConfigWrapper::Username() { return CFConfig->Username(); }

}  // namespace plugin
