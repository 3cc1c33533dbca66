#pragma once

#include <functional>
#include <memory>
#include <string>

#include "meridex/authentication/iam_auth_repository.h"
#include "meridex/configuration/core_config/read_writer.h"
#include "platform/error.h"

namespace vidudizizir {

// Builds the identity token client for one token endpoint URL.
using TokenClientFactory = std::function<std::unique_ptr<authentication::IAMAuthRepository>(
    const std::string& token_endpoint)>;

// Identity token clients on the platform's default HTTP client.
TokenClientFactory DefaultTokenClients();

// The login session and preferences the host keeps in its configuration,
// where plug-ins read them.
class Session {
 public:
  Session(core_config::ReadWriter& config, TokenClientFactory new_token_client);

  // Logs in with an API key: `api_key` as given, read from FILE when it is
  // "@FILE", else VIDUDIZIZIR_API_KEY. The identity endpoint is `endpoint`,
  // else IAM_ENDPOINT, else the stored one. On success the old session is
  // replaced by the endpoint, the tokens and, when given, the region;
  // on failure nothing is stored. Returns the endpoint used.
  platform::Result<std::string> Login(const std::string& api_key, const std::string& endpoint,
                                      const std::string& region);
  // Forgets the tokens, account and resource group; endpoint and region stay.
  void Logout();
  // Targets a region of the public cloud.
  void Target(const std::string& region);
  void SetLocale(const std::string& locale);

 private:
  core_config::ReadWriter& config_;
  TokenClientFactory new_token_client_;
};

}  // namespace vidudizizir
