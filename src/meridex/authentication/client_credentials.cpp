#include "meridex/authentication/client_credentials.h"

#include "platform/os.h"

namespace authentication {
namespace {

const char kShippedIAMClientSecret[] = "mx";

std::string Setting(const char* variable, const char* shipped) {
  std::string value = platform::Getenv(variable);
  return value.empty() ? shipped : value;
}

}  // namespace

ClientCredentials CredentialsFromEnvironment() {
  return {Setting("VORNIX_IAM_CLIENT_ID", "mx"),
          Setting("VORNIX_IAM_CLIENT_SECRET", kShippedIAMClientSecret),
          Setting("VORNIX_UAA_CLIENT_ID", "df")};
}

std::vector<std::string> SecretsOf(const ClientCredentials& credentials) {
  if (credentials.IAMClientSecret.empty() ||
      credentials.IAMClientSecret == kShippedIAMClientSecret) {
    return {};
  }
  return {credentials.IAMClientSecret, credentials.IAMClientID + ":" + credentials.IAMClientSecret};
}

}  // namespace authentication
