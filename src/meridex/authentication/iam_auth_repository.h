#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/rest/client.h"
#include "meridex/authentication/client_credentials.h"
#include "meridex/authentication/token.h"
#include "meridex/configuration/core_config/token_info.h"
#include "platform/error.h"

namespace authentication {

struct IAMConfig {
  // Full URL of the identity token endpoint ("<identity endpoint>/identity/token").
  std::string TokenEndpoint;
  ClientCredentials Credentials = CredentialsFromEnvironment();
};

// Obtains identity tokens by form posts to the identity token endpoint.
// Failures are InvalidTokenError or ServerError when the service reports a
// code, else the REST client's error unchanged.
class IAMAuthRepository {
 public:
  virtual ~IAMAuthRepository() = default;
  virtual platform::Result<Token> AuthenticateAPIKey(const std::string& apiKey) = 0;
  virtual platform::Result<Token> AuthenticatePassword(const std::string& username,
                                                       const std::string& password) = 0;
  virtual platform::Result<Token> AuthenticateSSO(const std::string& passcode) = 0;
  // A UAA token derived from an identity access token.
  virtual platform::Result<Token> GetUAAToken(const std::string& iamAccessToken) = 0;
  virtual platform::Result<Token> RefreshToken(const std::string& refreshToken) = 0;
  virtual platform::Result<Token> RefreshTokenToLinkAccounts(
      const std::string& refreshToken, const core_config::AccountsInfo& account) = 0;
  // The identity token and the UAA token, in that order.
  virtual platform::Result<std::pair<Token, Token>> RefreshTokenToLinkAccountsAndGetUAAToken(
      const std::string& refreshToken, const core_config::AccountsInfo& account) = 0;
};

// One identity token request.
struct tokenRequest {
  bool iamTokenRequired = false;
  bool uaaTokenRequired = false;
  std::string grantType;
  std::map<std::string, std::string> data;
};

// The identity service's token answer.
struct tokenResponse {
  std::string AccessToken;      // "access_token"
  std::string RefreshToken;     // "refresh_token"
  std::string UAAAccessToken;   // "uaa_token"
  std::string UAARefreshToken;  // "uaa_refresh_token"
  std::string TokenType;        // "token_type"
};

class iamAuthRepository : public IAMAuthRepository {
 public:
  iamAuthRepository(IAMConfig config, rest::Client client)
      : config(std::move(config)), client(std::move(client)) {}

  platform::Result<Token> AuthenticateAPIKey(const std::string& apiKey) override;
  platform::Result<Token> AuthenticatePassword(const std::string& username,
                                               const std::string& password) override;
  platform::Result<Token> AuthenticateSSO(const std::string& passcode) override;
  platform::Result<Token> GetUAAToken(const std::string& iamAccessToken) override;
  platform::Result<Token> RefreshToken(const std::string& refreshToken) override;
  platform::Result<Token> RefreshTokenToLinkAccounts(
      const std::string& refreshToken, const core_config::AccountsInfo& account) override;
  platform::Result<std::pair<Token, Token>> RefreshTokenToLinkAccountsAndGetUAAToken(
      const std::string& refreshToken, const core_config::AccountsInfo& account) override;

 private:
  platform::Result<tokenResponse> getToken(const tokenRequest& request);
  // An identity token request and its answer's identity tokens.
  platform::Result<Token> getIAMToken(const std::string& grantType,
                                      std::map<std::string, std::string> data);

  IAMConfig config;
  rest::Client client;
};

std::unique_ptr<IAMAuthRepository> NewIAMAuthRepository(IAMConfig config, rest::Client client);

}  // namespace authentication
