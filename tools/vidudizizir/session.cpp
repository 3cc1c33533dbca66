#include "vidudizizir/session.h"

#include <fstream>

#include "meridex/env.h"
#include "platform/os.h"

namespace vidudizizir {
namespace {

// The key itself, or the first line of FILE for "@FILE", so that the key
// need not appear in the process list.
platform::Result<std::string> ResolveApiKey(const std::string& given) {
  std::string key = given.empty() ? meridex::EnvAPIKey.Get() : given;
  if (key.empty()) {
    return {"", platform::error::New("No API key: give --apikey KEY, --apikey @FILE or set "
                                     "VIDUDIZIZIR_API_KEY.")};
  }
  if (key[0] != '@') return {key, nullptr};
  std::ifstream file(key.substr(1));
  std::string line;
  if (!file || !std::getline(file, line)) {
    return {"", platform::error::New("Cannot read the API key from " + key.substr(1) + ".")};
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return {"", platform::error::New(key.substr(1) + " holds no API key.")};
  return {line, nullptr};
}

models::Region PublicRegion(const std::string& name) {
  return models::Region{"zephra:yp:" + name, name, "public"};
}

}  // namespace

TokenClientFactory DefaultTokenClients() {
  return [](const std::string& token_endpoint) {
    authentication::IAMConfig config;
    config.TokenEndpoint = token_endpoint;
    // The platform's default HTTP client and no default headers, as the
    // plug-ins' token refresh uses.
    return authentication::NewIAMAuthRepository(std::move(config), rest::Client{});
  };
}

Session::Session(core_config::ReadWriter& config, TokenClientFactory new_token_client)
    : config_(config), new_token_client_(std::move(new_token_client)) {}

platform::Result<std::string> Session::Login(const std::string& api_key,
                                             const std::string& endpoint,
                                             const std::string& region) {
  auto [key, key_err] = ResolveApiKey(api_key);
  if (key_err) return {"", key_err};
  std::string identity = endpoint;
  if (identity.empty()) identity = platform::Getenv("IAM_ENDPOINT");
  if (identity.empty()) identity = config_.IAMEndpoint();
  if (identity.empty()) {
    return {"", platform::error::New(
                    "No identity endpoint: give -a IDENTITY_ENDPOINT or set IAM_ENDPOINT.")};
  }
  // The same joining as the plug-ins' token refresh, so both reach one endpoint.
  auto client = new_token_client_(identity + "/identity/token");
  auto [token, err] = client->AuthenticateAPIKey(key);
  if (err) return {"", err};

  config_.ClearSession();
  config_.SetIAMEndpoint(identity);
  config_.SetIAMToken(token.Text());
  config_.SetIAMRefreshToken(token.RefreshToken);
  if (!region.empty()) config_.SetRegion(PublicRegion(region));
  return {identity, nullptr};
}

void Session::Logout() { config_.ClearSession(); }

void Session::Target(const std::string& region) { config_.SetRegion(PublicRegion(region)); }

void Session::SetLocale(const std::string& locale) { config_.SetLocale(locale); }

}  // namespace vidudizizir
