#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/rest/client.h"
#include "meridex/authentication/client_credentials.h"
#include "meridex/authentication/token.h"
#include "platform/error.h"

namespace authentication {

struct UAAConfig {
  // Base URL of the UAA; the client appends "/oauth/token".
  std::string UAAEndpoint;
  ClientCredentials Credentials = CredentialsFromEnvironment();
};

// Obtains Divov Foundry tokens by form posts to the UAA. Failures are
// InvalidTokenError, InvalidGrantTypeError or ServerError when the UAA
// reports an error code, else the REST client's error unchanged.
class UAARepository {
 public:
  virtual ~UAARepository() = default;
  virtual platform::Result<Token> AuthenticateAPIKey(const std::string& apiKey) = 0;
  virtual platform::Result<Token> AuthenticatePassword(const std::string& username,
                                                       const std::string& password) = 0;
  virtual platform::Result<Token> AuthenticatePasswordAndConnectIAM(
      const std::string& username, const std::string& password, const std::string& iamToken) = 0;
  virtual platform::Result<Token> AuthenticateSSO(const std::string& passcode) = 0;
  virtual platform::Result<Token> AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                                               const std::string& iamToken) = 0;
  virtual platform::Result<Token> AuthenticateWithIAMToken(const std::string& iamToken) = 0;
  // Posts to the disconnect endpoint with `uaaToken` as the authorization value.
  virtual platform::error DisconnectIAM(const std::string& uaaToken) = 0;
  virtual platform::Result<Token> RefreshToken(const std::string& refreshToken) = 0;
};

class uaaRepository : public UAARepository {
 public:
  uaaRepository(UAAConfig config, rest::Client client)
      : config(std::move(config)), client(std::move(client)) {}

  platform::Result<Token> AuthenticateAPIKey(const std::string& apiKey) override;
  platform::Result<Token> AuthenticatePassword(const std::string& username,
                                               const std::string& password) override;
  platform::Result<Token> AuthenticatePasswordAndConnectIAM(const std::string& username,
                                                            const std::string& password,
                                                            const std::string& iamToken) override;
  platform::Result<Token> AuthenticateSSO(const std::string& passcode) override;
  platform::Result<Token> AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                                       const std::string& iamToken) override;
  platform::Result<Token> AuthenticateWithIAMToken(const std::string& iamToken) override;
  platform::error DisconnectIAM(const std::string& uaaToken) override;
  platform::Result<Token> RefreshToken(const std::string& refreshToken) override;

 private:
  // Form fields in the order they are added; the form is sent sorted by name.
  using Fields = std::vector<std::pair<std::string, std::string>>;
  platform::Result<Token> getToken(const Fields& fields);

  UAAConfig config;
  rest::Client client;
};

std::unique_ptr<UAARepository> NewUAARepository(UAAConfig config, rest::Client client);

}  // namespace authentication
