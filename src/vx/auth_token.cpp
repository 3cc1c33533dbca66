#include "vx/auth_token.h"

#include <algorithm>
#include <any>
#include <cstdint>

#include "platform/fmt.h"
#include "vx/api.h"

namespace vx {

namespace http = platform::http;

void AuthToken::ReadJSON(platform::json::FieldReader& r) {
  r.Read("access_token", &AccessToken);
  r.Read("refresh_token", &RefreshToken);
  r.ReadInt("expires_in", &ExpiresInSeconds);
  r.Read("token_type", &Type);
}

platform::Result<std::string> API::getAccessToken(const http::Context& ctx) {
  if (std::optional<std::any> value = ctx.Value(ContextKeyAuthorization)) {
    if (const std::string* text = std::any_cast<std::string>(&*value)) return {*text, nullptr};
    return {"",
            platform::error::New("the authorization value in the request context is not a string")};
  }
  if (!Config.Authorization.empty()) return {Config.Authorization, nullptr};

  auto now = std::chrono::steady_clock::now;
  if (!AuthToken.AccessToken.empty() && now() < AuthToken.expiration) {
    return {platform::Sprintf("%s %s", AuthToken.Type, AuthToken.AccessToken), nullptr};
  }

  std::string form = platform::EncodeValues({
      {"grant_type", {"urn:zephra:params:oauth:grant-type:apikey"}},
      {"apikey", {Config.APIKey}},
  });
  auto [url, err] = platform::ParseURL(Config.TokenURL);
  if (err) return {"", err};

  // The token request carries neither the instance header nor an authorization.
  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.header.Set("Content-Type", "application/x-www-form-urlencoded");
  request.header.Set("Accept", "application/json");
  request.body = std::move(form);
  if (platform::error exchange_err =
          exchange(ctx, std::move(request), Into("AuthToken", &AuthToken))) {
    return {"", exchange_err};
  }
  // A minute's margin so a token is never sent just as it expires. Any
  // lifetime the answer states is taken, held within a century so the sum
  // stays in the clock's range; a lifetime of a minute or less (negative
  // ones included) is already over.
  constexpr int64_t kLongestLifetime = int64_t{100} * 366 * 24 * 3600;
  AuthToken.expiration =
      now() + std::chrono::seconds(
                  std::clamp<int64_t>(AuthToken.ExpiresInSeconds, 60, kLongestLifetime) - 60);
  return {platform::Sprintf("%s %s", AuthToken.Type, AuthToken.AccessToken), nullptr};
}

}  // namespace vx
