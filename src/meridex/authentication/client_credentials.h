#pragma once

#include <string>
#include <vector>

namespace authentication {

// The OAuth client credentials the token clients present: the identity
// service's client ID and secret and the UAA client ID (sent with an empty
// secret). They are settings, not constants: VORNIX_IAM_CLIENT_ID,
// VORNIX_IAM_CLIENT_SECRET and VORNIX_UAA_CLIENT_ID override the shipped
// values when set and not empty.
struct ClientCredentials {
  std::string IAMClientID;
  std::string IAMClientSecret;
  std::string UAAClientID;
};

// The shipped credentials with the environment's overrides applied.
ClientCredentials CredentialsFromEnvironment();

// What of the credentials no output may show: a client secret of the
// user's own (the shipped one is public), as is and joined to its client ID
// as Basic authorisation sends it.
std::vector<std::string> SecretsOf(const ClientCredentials& credentials);

}  // namespace authentication
