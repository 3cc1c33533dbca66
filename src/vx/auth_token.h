#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/json.h"

namespace vx {

// The identity service's token answer, kept by the client as its token
// cache. Never sent.
struct AuthToken {
  std::string AccessToken;       // "access_token"
  std::string RefreshToken;      // "refresh_token"
  int64_t ExpiresInSeconds = 0;  // "expires_in"
  std::string Type;              // "token_type"
  // When the cached token stops being used; never serialised.
  std::chrono::steady_clock::time_point expiration;

  void ReadJSON(platform::json::FieldReader& r);
};

}  // namespace vx
