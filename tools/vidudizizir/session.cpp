#include "vidudizizir/session.h"

#include <fstream>

#include "meridex/authentication/iam_auth_repository.h"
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
  const std::string path = key.substr(1);
  // Only the first line is wanted: a file without a line end (a device, a
  // huge file) is read no further than a key could reach.
  constexpr size_t kMaxKeyLine = 64 * 1024;
  std::ifstream file(path, std::ios::binary);
  std::string line(kMaxKeyLine + 1, '\0');
  if (file) file.read(line.data(), static_cast<std::streamsize>(line.size()));
  if (!file && !file.eof()) {
    return {"", platform::error::New("Cannot read the API key from " + path + ".")};
  }
  line.resize(static_cast<size_t>(file.gcount()));
  size_t end = line.find('\n');
  if (end == std::string::npos && line.size() > kMaxKeyLine) {
    return {"", platform::error::New(path + " holds no API key (its first line is over 64 KiB).")};
  }
  if (end != std::string::npos) line.resize(end);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return {"", platform::error::New(key.substr(1) + " holds no API key.")};
  return {line, nullptr};
}

models::Region PublicRegion(const std::string& name) {
  // For example, "us-south" gets the id "zephra:yp:us-south".
  return models::Region{"zephra:yp:" + name, name, "public"};
}

}  // namespace

platform::error Session::Login(const std::string& api_key, const std::string& endpoint,
                               const std::string& region) {
  auto [key, key_err] = ResolveApiKey(api_key);
  if (key_err) return key_err;
  std::string identity = endpoint;
  if (identity.empty()) identity = platform::Getenv("IAM_ENDPOINT");
  if (identity.empty()) identity = config_.IAMEndpoint();
  if (identity.empty()) {
    return platform::error::New(
        "No identity endpoint: give -a IDENTITY_ENDPOINT or set IAM_ENDPOINT.");
  }
  authentication::IAMConfig iam;
  // The same joining as the plug-ins' token refresh, so both reach one endpoint.
  iam.TokenEndpoint = identity + "/identity/token";
  auto client = authentication::NewIAMAuthRepository(std::move(iam), rest::Client{});
  auto [token, err] = client->AuthenticateAPIKey(key);
  if (err) return err;

  // Every failure returns above this point, so the old session survives a refused login. Clearing
  // comes first, as it would otherwise wipe the tokens stored next.
  config_.ClearSession();
  config_.SetIAMEndpoint(identity);
  config_.SetIAMToken(token.Text());
  config_.SetIAMRefreshToken(token.RefreshToken);
  // Without a region argument nothing is written here, so this step leaves the region alone.
  if (!region.empty()) config_.SetRegion(PublicRegion(region));
  return nullptr;
}

void Session::Logout() { config_.ClearSession(); }

void Session::Target(const std::string& region) { config_.SetRegion(PublicRegion(region)); }

void Session::SetLocale(const std::string& locale) { config_.SetLocale(locale); }

}  // namespace vidudizizir
