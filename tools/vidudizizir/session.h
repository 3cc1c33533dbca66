#pragma once

#include <string>

#include "meridex/configuration/core_config/read_writer.h"
#include "platform/error.h"

namespace vidudizizir {

// The login session and preferences the host keeps in its configuration,
// where plug-ins read them.
class Session {
 public:
  explicit Session(core_config::ReadWriter& config) : config_(config) {}

  // Logs in with an API key through the identity token client on the
  // platform's default HTTP client, as the plug-ins' token refresh does: `api_key` as given, read
  // from FILE when it is
  // "@FILE", else VIDUDIZIZIR_API_KEY. The identity endpoint is `endpoint`,
  // else IAM_ENDPOINT, else the stored one. On success the old session is
  // replaced by the endpoint, the tokens and, when given, the region;
  // on failure nothing is stored.
  platform::error Login(const std::string& api_key, const std::string& endpoint,
                        const std::string& region);
  // Forgets the tokens, account and resource group; endpoint and region stay.
  void Logout();
  // Targets a region of the public cloud.
  void Target(const std::string& region);
  void SetLocale(const std::string& locale);

 private:
  core_config::ReadWriter& config_;
};

}  // namespace vidudizizir
