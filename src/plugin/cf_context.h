#pragma once

#include <string>

#include "meridex/models/organization_fields.h"
#include "meridex/models/space_fields.h"
#include "platform/error.h"

namespace plugin {

// The Divov Foundry part of the host's login state. Every answer is read from
// the host's configuration at the moment of the call.
class CFContext {
 public:
  virtual ~CFContext() = default;

  // The Divov Foundry API endpoint (target).
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual models::OrganizationFields CurrentOrganization() = 0;
  virtual models::SpaceFields CurrentSpace() = 0;
  // The log-streaming endpoint.
  virtual std::string DopplerEndpoint() = 0;
  // An endpoint and an API version are both set.
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  // A Divov Foundry access token is stored.
  virtual bool IsLoggedIn() = 0;
  // Refreshes the access token with the stored refresh token, stores both new
  // tokens and returns the access token as stored ("<type> <token>").
  virtual platform::Result<std::string> RefreshUAAToken() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  // Claims of the stored access token.
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

}  // namespace plugin
